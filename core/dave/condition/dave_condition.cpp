/* Conditions and wait sets of the presentation layer: trigger values, attachments, blocking waits
 * with wake-up options, masking and iteration. */
#include "dave/condition/dave_condition.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <optional>

#include "dave/common/dave_log.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_heap.h"
#include "zizo/zizo_condition.h"
#include "zizo/zizo_raii.hpp"
#include "zizo/zizo_worker.h"

VOXDllVariable uint32_t DAVELog_g_instrumentationMask = VOX_LOG_BIT_FATAL_ERROR | VOX_LOG_BIT_EXCEPTION;
VOXDllVariable uint32_t DAVELog_g_submoduleMask = 0xFFFFFFFFu;

/* One condition attached to one wait set. It is in two lists: the condition's (guarded by the
 * condition's area) and the wait set's (guarded by the wait set's area); linking and unlinking
 * hold both areas. */
struct DAVEAttachment {
    DAVECondition *condition;
    DAVEWaitSet *waitSet;
    bool masked;                      /* guarded by the wait set's area */
    DAVEAttachment *nextInCondition;
    DAVEAttachment *nextInWaitSet;
};

struct DAVECondition {
    int kind;
    ZIZOExclusiveArea *ea;
    std::atomic<int> trigger {0};
    std::atomic<void *> userObject {nullptr};
    DAVEAttachment *attachments = nullptr;   /* guarded by ea */
    /* Number of attachments: changed inside ea with the list, read outside it by a status
     * condition that sets its trigger without the area while no wait set can hear of it. */
    std::atomic<int32_t> attachedTo {0};
    /* Wait sets being deleted that still have to detach this condition: deletion waits for them. */
    std::atomic<int32_t> pins {0};
};

struct DAVEGuardCondition {
    DAVECondition base;
};

struct DAVEStatusCondition {
    DAVECondition base;
    std::atomic<uint32_t> enabled {0};
    std::atomic<uint32_t> changes {0};       /* see DAVEEntity_setStatusChanges */
};

struct DAVEEntity {
    DAVEStatusCondition statusCondition;
};

struct DAVEWaitSet {
    ZIZOExclusiveArea *ea;
    ZIZOCondition *wakeup;
    DAVEAttachment *attachments = nullptr;
    std::atomic<int32_t> attachedCount {0};
    /* Wake-up options: written inside the area and under optionsMutex, so that the getter can read
     * them without a worker. */
    int32_t maxEventCount = 1;
    VOXNtpTime maxEventDelay = VOX_NTP_TIME_INFINITE;
    mutable std::mutex optionsMutex;
    uint64_t eventSerial = 0;                /* trigger events so far */
    std::atomic<int32_t> waiters {0};        /* threads inside DAVEWaitSet_wait; changed inside the area */
    int32_t openPhases = 0;                  /* successful waits not yet ended */
    bool iterating = false;
    bool deleting = false;
    void **snapshot = nullptr;               /* the walk's user objects */
    int32_t snapshotCapacity = 0;
    int32_t snapshotCount = 0;
    int32_t snapshotIndex = 0;
};

namespace {

using Clock = std::chrono::steady_clock;
using vox::zizo::AreaGuard;

/* The areas of a condition and of a wait set, entered in that order; the wait set's only once the
 * condition's was entered. Left in the reverse order. */
class ConditionAndWaitSetAreas {
public:
    ConditionAndWaitSetAreas(ZIZOWorker *worker, DAVECondition *condition, DAVEWaitSet *waitSet)
        : condition_(worker, condition->ea)
    {
        if (condition_.entered()) {
            waitSet_.emplace(worker, waitSet->ea);
        }
    }
    bool entered() const { return waitSet_.has_value() && waitSet_->entered(); }

private:
    AreaGuard condition_;
    std::optional<AreaGuard> waitSet_;
};

bool isInfinite(const VOXNtpTime *time)
{
    return time == nullptr || time->sec >= VOX_NTP_TIME_SEC_MAX;
}

Clock::duration toDuration(const VOXNtpTime &time)
{
    if (time.sec < 0) {
        return Clock::duration::zero();
    }
    int64_t sec = 0;
    uint32_t nanosec = 0;
    VOXNtpTime_unpackToNanosec(&time, &sec, &nanosec);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(sec) + std::chrono::nanoseconds(nanosec));
}

VOXNtpTime toNtp(Clock::duration duration)
{
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    VOXNtpTime out = VOX_NTP_TIME_ZERO;
    if (nanos > 0) {
        VOXNtpTime_packFromNanosec(&out, nanos / 1000000000, static_cast<uint32_t>(nanos % 1000000000));
    }
    return out;
}

/* Counts one trigger event in every wait set the condition is attached to (unmasked) and wakes
 * their waiting threads. The caller holds the condition's area. */
DAVEReturnCode_t notifyWaitSets(DAVECondition *condition, ZIZOWorker *worker)
{
    DAVEReturnCode_t result = DAVE_RETCODE_OK;
    for (DAVEAttachment *a = condition->attachments; a != nullptr; a = a->nextInCondition) {
        DAVEWaitSet *waitSet = a->waitSet;
        AreaGuard guard(worker, waitSet->ea);
        if (!guard.entered()) {
            result = DAVE_RETCODE_ERROR;
            continue;
        }
        if (!a->masked) {
            ++waitSet->eventSerial;
            ZIZOCondition_broadcast(waitSet->wakeup);
        }
    }
    return result;
}

/* Stores the trigger value; the caller holds the condition's area. */
DAVEReturnCode_t storeTrigger(DAVECondition *condition, bool value, ZIZOWorker *worker)
{
    const int old = condition->trigger.exchange(value ? 1 : 0);
    if (old == 0 && value) {
        return notifyWaitSets(condition, worker);
    }
    return DAVE_RETCODE_OK;
}

/* Makes a status condition's trigger follow its enabled statuses and status changes. Its trigger
 * may be stored by several threads at once (inside the area and, while no wait set is attached,
 * outside it), so each store is checked against the two values afterwards and made again when
 * one of them changed meanwhile: whichever store comes last was made from the values that are
 * still current, as any later change of them is followed by a store of its own. Returns whether
 * a store of this call turned the trigger on. Inlined: every status change of a reader and its
 * subscriber (two set and two cleared per sample taken) runs it. */
[[gnu::always_inline]] inline bool followStatuses(DAVEStatusCondition *condition)
{
    bool turnedOn = false;
    for (;;) {
        const uint32_t changes = condition->changes.load();
        const uint32_t enabled = condition->enabled.load();
        const bool on = (changes & enabled) != 0;
        if (condition->base.trigger.exchange(on ? 1 : 0) == 0 && on) {
            turnedOn = true;
        }
        if (condition->changes.load() == changes && condition->enabled.load() == enabled) {
            return turnedOn;
        }
    }
}

DAVEReturnCode_t setTrigger(DAVECondition *condition, bool value, ZIZOWorker *worker)
{
    if (condition == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", condition == nullptr ? "condition" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    AreaGuard guard(worker, condition->ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    return storeTrigger(condition, value, worker);
}

void initializeCondition(DAVECondition *condition, int kind, ZIZOExclusiveArea *ea, void *userObject)
{
    condition->kind = kind;
    condition->ea = ea;
    condition->userObject.store(userObject);
}

/* Whether the condition may be freed: attached nowhere and pinned by no deleting wait set. */
DAVEReturnCode_t checkDeletable(DAVECondition *condition, ZIZOWorker *worker)
{
    AreaGuard guard(worker, condition->ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    if (condition->attachments != nullptr || condition->pins.load() != 0) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    return DAVE_RETCODE_OK;
}

DAVEAttachment *findInWaitSet(DAVEWaitSet *waitSet, const DAVECondition *condition, DAVEAttachment ***link = nullptr)
{
    DAVEAttachment **at = &waitSet->attachments;
    for (; *at != nullptr; at = &(*at)->nextInWaitSet) {
        if ((*at)->condition == condition) {
            if (link != nullptr) {
                *link = at;
            }
            return *at;
        }
    }
    return nullptr;
}

/* Unlinks and frees the attachment; the caller holds both areas. */
void unlink(DAVEAttachment **linkInWaitSet)
{
    DAVEAttachment *attachment = *linkInWaitSet;
    *linkInWaitSet = attachment->nextInWaitSet;
    for (DAVEAttachment **at = &attachment->condition->attachments; *at != nullptr; at = &(*at)->nextInCondition) {
        if (*at == attachment) {
            *at = attachment->nextInCondition;
            break;
        }
    }
    attachment->waitSet->attachedCount.fetch_sub(1);
    attachment->condition->attachedTo.fetch_sub(1);
    VOXOsapiHeap_freeStructure(attachment);
}

bool isActive(const DAVEAttachment *attachment)
{
    return !attachment->masked && attachment->condition->trigger.load() != 0;
}

int32_t countActive(const DAVEWaitSet *waitSet)
{
    int32_t count = 0;
    for (const DAVEAttachment *a = waitSet->attachments; a != nullptr; a = a->nextInWaitSet) {
        if (isActive(a)) {
            ++count;
        }
    }
    return count;
}

void storeOptions(DAVEWaitSet *waitSet, int32_t maxEventCount, const VOXNtpTime *maxEventDelay)
{
    std::lock_guard<std::mutex> lock(waitSet->optionsMutex);
    waitSet->maxEventCount = maxEventCount;
    if (isInfinite(maxEventDelay)) {
        waitSet->maxEventDelay = VOX_NTP_TIME_INFINITE;
    } else {
        waitSet->maxEventDelay = *maxEventDelay;
    }
}

/* DAVEEntity_setStatusChanges' paths other than the common one (a status condition attached to
 * no wait set), out of line: the common path then needs few registers of its own. */
[[gnu::cold, gnu::noinline]] DAVEReturnCode_t statusChangesRefused(const DAVEEntity *self)
{
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                             self == nullptr ? "entity" : "worker");
    return DAVE_RETCODE_BAD_PARAMETER;
}

/* A wait set was attached while the trigger was stored without the area: it is told inside the
 * area, as when it had been attached before. */
[[gnu::noinline]] DAVEReturnCode_t tellAttachedLate(DAVEStatusCondition *condition, ZIZOWorker *worker)
{
    AreaGuard guard(worker, condition->base.ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    return condition->base.trigger.load() != 0 ? notifyWaitSets(&condition->base, worker) : DAVE_RETCODE_OK;
}

/* With a wait set attached: the changes and the trigger are stored inside the area. */
[[gnu::noinline]] DAVEReturnCode_t setStatusChangesAttached(DAVEStatusCondition *condition, uint32_t statusChanges,
                                                            ZIZOWorker *worker)
{
    AreaGuard guard(worker, condition->base.ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    condition->changes.store(statusChanges, std::memory_order_release);
    return followStatuses(condition) ? notifyWaitSets(&condition->base, worker) : DAVE_RETCODE_OK;
}

}  // namespace

extern "C" {

/* ---- Any condition ---- */

int DAVECondition_get_trigger_value(const struct DAVECondition *self)
{
    return self != nullptr && self->trigger.load() != 0 ? 1 : 0;
}

DAVEReturnCode_t DAVECondition_set_trigger_value(struct DAVECondition *self, int value, struct ZIZOWorker *worker)
{
    return setTrigger(self, value != 0, worker);
}

int DAVECondition_getKind(const struct DAVECondition *self)
{
    return self != nullptr ? self->kind : 0;
}

int DAVECondition_is_index_condition(const struct DAVECondition *self)
{
    return self != nullptr && self->kind == DAVE_CONDITION_KIND_INDEX ? 1 : 0;
}

struct ZIZOExclusiveArea *DAVECondition_getExclusiveArea(const struct DAVECondition *self)
{
    return self != nullptr ? self->ea : nullptr;
}

void *DAVECondition_getUserObject(const struct DAVECondition *self)
{
    return self != nullptr ? self->userObject.load() : nullptr;
}

/* ---- Guard conditions ---- */

struct DAVEGuardCondition *DAVEGuardCondition_new(void *userObject, struct ZIZOExclusiveArea *ea,
                                                  struct ZIZOWorker *worker)
{
    if (ea == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", ea == nullptr ? "exclusive area" : "worker");
        return nullptr;
    }
    DAVEGuardCondition *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DAVEGuardCondition)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "guard condition");
        return nullptr;
    }
    new (self) DAVEGuardCondition();
    initializeCondition(&self->base, DAVE_CONDITION_KIND_GUARD, ea, userObject);
    return self;
}

DAVEReturnCode_t DAVEGuardCondition_delete(struct DAVEGuardCondition *self, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "guard condition" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const DAVEReturnCode_t result = checkDeletable(&self->base, worker);
    if (result != DAVE_RETCODE_OK) {
        return result;
    }
    self->~DAVEGuardCondition();
    VOXOsapiHeap_freeStructure(self);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEGuardCondition_set_trigger_value(struct DAVEGuardCondition *self, int value,
                                                      struct ZIZOWorker *worker)
{
    return setTrigger(self != nullptr ? &self->base : nullptr, value != 0, worker);
}

struct DAVECondition *DAVEGuardCondition_asCondition(struct DAVEGuardCondition *self)
{
    return self != nullptr ? &self->base : nullptr;
}

struct DAVEGuardCondition *DAVEGuardCondition_fromCondition(struct DAVECondition *condition)
{
    if (condition == nullptr || condition->kind != DAVE_CONDITION_KIND_GUARD) {
        return nullptr;
    }
    return reinterpret_cast<DAVEGuardCondition *>(condition);
}

/* ---- Conditions of other owners ---- */

struct DAVEOwnedCondition {
    DAVECondition base;
    void *owner = nullptr;
};

struct DAVECondition *DAVECondition_newOwned(int kind, void *userObject, void *owner, struct ZIZOExclusiveArea *ea,
                                             struct ZIZOWorker *worker)
{
    if (ea == nullptr || worker == nullptr ||
        (kind != DAVE_CONDITION_KIND_READ && kind != DAVE_CONDITION_KIND_INDEX)) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", ea == nullptr ? "exclusive area" : worker == nullptr ? "worker" : "kind");
        return nullptr;
    }
    DAVEOwnedCondition *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DAVEOwnedCondition)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "condition");
        return nullptr;
    }
    new (self) DAVEOwnedCondition();
    initializeCondition(&self->base, kind, ea, userObject);
    self->owner = owner;
    return &self->base;
}

DAVEReturnCode_t DAVECondition_deleteOwned(struct DAVECondition *self, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr ||
        (self->kind != DAVE_CONDITION_KIND_READ && self->kind != DAVE_CONDITION_KIND_INDEX)) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "condition" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const DAVEReturnCode_t result = checkDeletable(self, worker);
    if (result != DAVE_RETCODE_OK) {
        return result;
    }
    auto *owned = reinterpret_cast<DAVEOwnedCondition *>(self);
    owned->~DAVEOwnedCondition();
    VOXOsapiHeap_freeStructure(owned);
    return DAVE_RETCODE_OK;
}

void *DAVECondition_getOwner(const struct DAVECondition *self)
{
    if (self == nullptr || (self->kind != DAVE_CONDITION_KIND_READ && self->kind != DAVE_CONDITION_KIND_INDEX)) {
        return nullptr;
    }
    return reinterpret_cast<const DAVEOwnedCondition *>(self)->owner;
}

/* ---- Status conditions ---- */

void DAVEStatusCondition_setUserObject(struct DAVEStatusCondition *self, void *userObject)
{
    if (self != nullptr) {
        self->base.userObject.store(userObject);
    }
}

DAVEReturnCode_t DAVEStatusCondition_set_enabled_statuses(struct DAVEStatusCondition *self, uint32_t mask,
                                                          uint32_t statusChanges, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "status condition" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    AreaGuard guard(worker, self->base.ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    self->enabled.store(mask);
    self->changes.store(statusChanges);
    return followStatuses(self) ? notifyWaitSets(&self->base, worker) : DAVE_RETCODE_OK;
}

uint32_t DAVEStatusCondition_get_enabled_statuses(const struct DAVEStatusCondition *self)
{
    return self != nullptr ? self->enabled.load() : 0;
}

struct DAVECondition *DAVEStatusCondition_asCondition(struct DAVEStatusCondition *self)
{
    return self != nullptr ? &self->base : nullptr;
}

struct DAVEStatusCondition *DAVEStatusCondition_fromCondition(struct DAVECondition *condition)
{
    if (condition == nullptr || condition->kind != DAVE_CONDITION_KIND_STATUS) {
        return nullptr;
    }
    return reinterpret_cast<DAVEStatusCondition *>(condition);
}

/* ---- Entity base ---- */

struct DAVEEntity *DAVEEntity_new(struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker)
{
    if (ea == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", ea == nullptr ? "exclusive area" : "worker");
        return nullptr;
    }
    DAVEEntity *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DAVEEntity)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "entity");
        return nullptr;
    }
    new (self) DAVEEntity();
    initializeCondition(&self->statusCondition.base, DAVE_CONDITION_KIND_STATUS, ea, nullptr);
    return self;
}

DAVEReturnCode_t DAVEEntity_delete(struct DAVEEntity *self, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "entity" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const DAVEReturnCode_t result = checkDeletable(&self->statusCondition.base, worker);
    if (result != DAVE_RETCODE_OK) {
        return result;
    }
    self->~DAVEEntity();
    VOXOsapiHeap_freeStructure(self);
    return DAVE_RETCODE_OK;
}

struct DAVEStatusCondition *DAVEEntity_getStatusCondition(struct DAVEEntity *self)
{
    return self != nullptr ? &self->statusCondition : nullptr;
}

DAVEReturnCode_t DAVEEntity_setStatusChanges(struct DAVEEntity *self, uint32_t statusChanges,
                                             struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        return statusChangesRefused(self);
    }
    DAVEStatusCondition *condition = &self->statusCondition;
    /* Every read or take refreshes the statuses, which mostly stay as they were: then the
     * trigger already matches them (whoever stored them set it, or is setting it now) and the
     * area is left alone. */
    if (condition->changes.load() == statusChanges) {
        return DAVE_RETCODE_OK;
    }
    /* A trigger no wait set is attached to wakes nobody: it is stored without the area (a
     * reader's DATA_AVAILABLE and its subscriber's DATA_ON_READERS change with every sample
     * received and taken). The attachment count is read after the store; a wait set attached
     * meanwhile may not have seen the new trigger, so it is told inside the area as when it had
     * been attached before (at worst one event counted twice, which only wakes its waiters early
     * to find the condition triggered). */
    /* The changes are stored with release order, not sequentially consistent (a plain store,
     * not a locked exchange): every thread that reads them to set the trigger does so in
     * followStatuses, whose exchange of the trigger orders this store before any later
     * exchange's re-read; the check against attached wait sets is ordered by that exchange and
     * the count's load, both sequentially consistent, against an attachment's count and its
     * read of the trigger. */
    if (condition->base.attachedTo.load() == 0) {
        condition->changes.store(statusChanges, std::memory_order_release);
        followStatuses(condition);
        if (condition->base.attachedTo.load() == 0) {
            return DAVE_RETCODE_OK;
        }
        return tellAttachedLate(condition, worker);
    }
    return setStatusChangesAttached(condition, statusChanges, worker);
}

uint32_t DAVEEntity_getStatusChanges(const struct DAVEEntity *self)
{
    return self != nullptr ? self->statusCondition.changes.load() : 0;
}

/* ---- Wait sets ---- */

struct DAVEWaitSet *DAVEWaitSet_new_ex(int32_t maxEventCount, const struct VOXNtpTime *maxEventDelay,
                                       struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker)
{
    if (maxEventCount < 1 || ea == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n",
                                 maxEventCount < 1 ? "maxEventCount" : (ea == nullptr ? "exclusive area" : "worker"));
        return nullptr;
    }
    DAVEWaitSet *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DAVEWaitSet)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "wait set");
        return nullptr;
    }
    new (self) DAVEWaitSet();
    self->ea = ea;
    self->wakeup = ZIZOCondition_new();
    if (self->wakeup == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "wait set wake-up");
        self->~DAVEWaitSet();
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    storeOptions(self, maxEventCount, maxEventDelay);
    return self;
}

DAVEReturnCode_t DAVEWaitSet_delete(struct DAVEWaitSet *self, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "wait set" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    {
        AreaGuard guard(worker, self->ea);
        if (!guard.entered()) {
            return DAVE_RETCODE_ERROR;
        }
        if (self->waiters != 0 || self->openPhases != 0 || self->iterating || self->deleting) {
            return DAVE_RETCODE_PRECONDITION_NOT_MET;
        }
        /* From here on nothing attaches, waits or walks: the list only shrinks. */
        self->deleting = true;
    }
    /* Detach each condition, entering its area before the wait set's. The condition is pinned
     * while neither area is held, so that it cannot be freed in between. */
    for (;;) {
        DAVECondition *condition = nullptr;
        {
            AreaGuard guard(worker, self->ea);
            if (!guard.entered()) {
                break;
            }
            if (self->attachments == nullptr) {
                break;
            }
            condition = self->attachments->condition;
            condition->pins.fetch_add(1);
        }
        bool detached = false;
        {
            AreaGuard conditionGuard(worker, condition->ea);
            AreaGuard waitSetGuard(worker, self->ea);
            if (conditionGuard.entered() && waitSetGuard.entered()) {
                DAVEAttachment **link = nullptr;
                if (findInWaitSet(self, condition, &link) != nullptr) {
                    unlink(link);
                }
                detached = true;
            }
            condition->pins.fetch_sub(1);
        }
        if (!detached) {
            AreaGuard guard(worker, self->ea);
            self->deleting = false;
            return DAVE_RETCODE_ERROR;
        }
    }
    if (self->attachments != nullptr) {
        /* The wait set's own area could not be entered. */
        return DAVE_RETCODE_ERROR;
    }
    ZIZOCondition_delete(self->wakeup);
    if (self->snapshot != nullptr) {
        VOXOsapiHeap_freeArray(self->snapshot);
    }
    self->~DAVEWaitSet();
    VOXOsapiHeap_freeStructure(self);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWaitSet_attach_condition(struct DAVEWaitSet *self, struct DAVECondition *condition,
                                              struct ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n",
                                 self == nullptr ? "wait set" : (condition == nullptr ? "condition" : "worker"));
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    ConditionAndWaitSetAreas areas(worker, condition, self);
    if (!areas.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    if (self->deleting) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    if (findInWaitSet(self, condition) != nullptr) {
        return DAVE_RETCODE_OK;
    }
    DAVEAttachment *attachment = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&attachment, struct DAVEAttachment)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "attachment");
        return DAVE_RETCODE_OUT_OF_RESOURCES;
    }
    attachment->condition = condition;
    attachment->waitSet = self;
    attachment->masked = false;
    attachment->nextInCondition = condition->attachments;
    condition->attachments = attachment;
    /* Appended, so that walks list the conditions in the order they were attached. */
    attachment->nextInWaitSet = nullptr;
    DAVEAttachment **tail = &self->attachments;
    while (*tail != nullptr) {
        tail = &(*tail)->nextInWaitSet;
    }
    *tail = attachment;
    self->attachedCount.fetch_add(1);
    /* Counted before the trigger is read: a status condition that stores its trigger without
     * the area reads this count after its store, so either it sees the attachment (and tells the
     * wait set itself) or this read sees its trigger. */
    condition->attachedTo.fetch_add(1);
    if (condition->trigger.load() != 0) {
        ++self->eventSerial;
        ZIZOCondition_broadcast(self->wakeup);
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWaitSet_detach_condition(struct DAVEWaitSet *self, struct DAVECondition *condition,
                                              struct ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n",
                                 self == nullptr ? "wait set" : (condition == nullptr ? "condition" : "worker"));
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    ConditionAndWaitSetAreas areas(worker, condition, self);
    if (!areas.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    DAVEAttachment **link = nullptr;
    if (findInWaitSet(self, condition, &link) == nullptr) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    unlink(link);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWaitSet_mask_condition(struct DAVEWaitSet *self, struct DAVECondition *condition, int unmasked,
                                            struct ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n",
                                 self == nullptr ? "wait set" : (condition == nullptr ? "condition" : "worker"));
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    AreaGuard guard(worker, self->ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    DAVEAttachment *attachment = findInWaitSet(self, condition);
    if (attachment == nullptr) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    const bool wasMasked = attachment->masked;
    attachment->masked = unmasked == 0;
    if (wasMasked && unmasked != 0 && condition->trigger.load() != 0) {
        ++self->eventSerial;
        ZIZOCondition_broadcast(self->wakeup);
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWaitSet_wait(struct DAVEWaitSet *self, const struct VOXNtpTime *timeout,
                                  struct ZIZOWorker *worker)
{
    if (self == nullptr || timeout == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "wait set" : (timeout == nullptr ? "timeout" : "worker"));
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const Clock::time_point start = Clock::now();
    const bool forever = isInfinite(timeout);
    const Clock::time_point deadline = forever ? Clock::time_point::max() : start + toDuration(*timeout);

    AreaGuard guard(worker, self->ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    if (self->deleting) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    ++self->waiters;
    /* Conditions already triggered count as events of this wait. */
    const uint64_t initialEvents = static_cast<uint64_t>(countActive(self));
    const uint64_t startSerial = self->eventSerial;
    bool haveFirstEvent = false;
    Clock::time_point firstEvent;
    DAVEReturnCode_t result = DAVE_RETCODE_TIMEOUT;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const int32_t active = countActive(self);
        const uint64_t events = initialEvents + (self->eventSerial - startSerial);
        int32_t maxEventCount;
        VOXNtpTime maxEventDelay;
        {
            std::lock_guard<std::mutex> lock(self->optionsMutex);
            maxEventCount = self->maxEventCount;
            maxEventDelay = self->maxEventDelay;
        }
        const bool delayLimited = !isInfinite(&maxEventDelay);
        Clock::time_point wakeAt = deadline;
        if (active > 0) {
            if (!haveFirstEvent) {
                haveFirstEvent = true;
                firstEvent = now;
            }
            if (events >= static_cast<uint64_t>(maxEventCount)) {
                result = DAVE_RETCODE_OK;
                break;
            }
            if (delayLimited) {
                const Clock::time_point release = firstEvent + toDuration(maxEventDelay);
                if (now >= release) {
                    result = DAVE_RETCODE_OK;
                    break;
                }
                wakeAt = std::min(wakeAt, release);
            }
        }
        if (!forever && now >= deadline) {
            result = active > 0 ? DAVE_RETCODE_OK : DAVE_RETCODE_TIMEOUT;
            break;
        }
        int waited;
        if (wakeAt == Clock::time_point::max()) {
            waited = ZIZOCondition_wait(self->wakeup, self->ea, nullptr, nullptr, nullptr, worker);
        } else {
            const VOXNtpTime remaining = toNtp(wakeAt - now);
            waited = ZIZOCondition_wait(self->wakeup, self->ea, &remaining, nullptr, nullptr, worker);
        }
        if (waited == ZIZO_CONDITION_WAIT_ERROR) {
            result = DAVE_RETCODE_ERROR;
            break;
        }
    }
    --self->waiters;
    if (result == DAVE_RETCODE_OK) {
        ++self->openPhases;
    }
    return result;
}

DAVEReturnCode_t DAVEWaitSet_end_wait(struct DAVEWaitSet *self, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "wait set" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    AreaGuard guard(worker, self->ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    if (self->openPhases == 0) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    --self->openPhases;
    return DAVE_RETCODE_OK;
}

int32_t DAVEWaitSet_start_conditions_iterator(struct DAVEWaitSet *self, int activeOnly, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "wait set" : "worker");
        return 0;
    }
    if (ZIZOWorker_enterExclusiveArea(worker, nullptr, self->ea) == 0) {
        return 0;
    }
    if (self->iterating || self->deleting) {
        /* A walk of this thread is already open, or the wait set is going away. */
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_PRECONDITION_FAILURE_s, "conditions iterator");
        ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->ea);
        return 0;
    }
    self->iterating = true;
    self->snapshotCount = 0;
    self->snapshotIndex = 0;
    int32_t count = 0;
    for (const DAVEAttachment *a = self->attachments; a != nullptr; a = a->nextInWaitSet) {
        if (activeOnly == 0 || isActive(a)) {
            ++count;
        }
    }
    if (count > self->snapshotCapacity) {
        void **grown = self->snapshot;
        const bool ok = grown == nullptr ? VOXOsapiHeap_allocateArray(&grown, count, void *)
                                         : VOXOsapiHeap_reallocateArray(&grown, count, void *);
        if (!ok) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_CREATION_FAILURE_s, "conditions iterator");
            return 0;
        }
        self->snapshot = grown;
        self->snapshotCapacity = count;
    }
    for (const DAVEAttachment *a = self->attachments; a != nullptr; a = a->nextInWaitSet) {
        if (activeOnly == 0 || isActive(a)) {
            if (self->snapshotCount == count) {
                break;  /* a trigger turned on meanwhile: the count returned stays the truth */
            }
            self->snapshot[self->snapshotCount++] = a->condition->userObject.load();
        }
    }
    return self->snapshotCount;
}

void *DAVEWaitSet_get_next_condition(struct DAVEWaitSet *self)
{
    if (self == nullptr || !self->iterating || self->snapshotIndex >= self->snapshotCount) {
        return nullptr;
    }
    return self->snapshot[self->snapshotIndex++];
}

DAVEReturnCode_t DAVEWaitSet_end_conditions_iterator(struct DAVEWaitSet *self, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "wait set" : "worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    /* Only the thread that started the walk holds the area; the flag is read after that test. */
    if (ZIZOWorker_holdsExclusiveArea(worker, self->ea) == 0 || !self->iterating) {
        return DAVE_RETCODE_PRECONDITION_NOT_MET;
    }
    self->iterating = false;
    self->snapshotCount = 0;
    self->snapshotIndex = 0;
    ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->ea);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWaitSet_setWakeupOptions(struct DAVEWaitSet *self, int32_t maxEventCount,
                                              const struct VOXNtpTime *maxEventDelay, struct ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || maxEventCount < 1) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n",
                                 self == nullptr ? "wait set" : (worker == nullptr ? "worker" : "maxEventCount"));
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    AreaGuard guard(worker, self->ea);
    if (!guard.entered()) {
        return DAVE_RETCODE_ERROR;
    }
    storeOptions(self, maxEventCount, maxEventDelay);
    ZIZOCondition_broadcast(self->wakeup);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEWaitSet_getWakeupOptions(const struct DAVEWaitSet *self, int32_t *maxEventCount,
                                              struct VOXNtpTime *maxEventDelay)
{
    if (self == nullptr || maxEventCount == nullptr || maxEventDelay == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_CONDITION, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "wait set" : "out parameter");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->optionsMutex);
    *maxEventCount = self->maxEventCount;
    *maxEventDelay = self->maxEventDelay;
    return DAVE_RETCODE_OK;
}

int32_t DAVEWaitSet_getWaiterCount(const struct DAVEWaitSet *self)
{
    return self != nullptr ? self->waiters.load() : 0;
}

int32_t DAVEWaitSet_getConditionCount(const struct DAVEWaitSet *self)
{
    return self != nullptr ? self->attachedCount.load() : 0;
}

}  // extern "C"
