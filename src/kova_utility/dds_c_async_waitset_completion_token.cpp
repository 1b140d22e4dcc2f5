/* Completion tokens: lent by an asynchronous wait set, submitted with a request, notified when the
 * request has run on every pool thread, collected by a wait. A token's state follows a small
 * table; a counting semaphore carries the notification to the waiting thread.
 *
 * Every live token is listed in a process-wide set, so that a pointer to a token that was deleted
 * (or never was one) is refused with BAD_PARAMETER instead of being used. */
#include "kova_utility/dds_c_async_waitset_impl.h"

#include <mutex>
#include <unordered_set>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "zizo/zizo_raii.hpp"

namespace {

// The two sentinel objects matter for their addresses only: they are compared by pointer and never
// entered in the live set. Callers therefore have to test for a sentinel before asking isLive, or
// a valid sentinel would be refused.
DDS_AsyncWaitSetCompletionToken g_useImplicitAndWait {};
DDS_AsyncWaitSetCompletionToken g_ignore {};

// A function-local static is built on first use, so the mutex is ready even if a static
// initialiser elsewhere creates a token.
std::mutex &liveTokensMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds addresses only and owns nothing. Every access in this code is made with liveTokensMutex
// held.
std::unordered_set<const void *> &liveTokens()
{
    static std::unordered_set<const void *> tokens;
    return tokens;
}

// Looks the address up without dereferencing it, which is why it can be asked about a pointer to
// freed memory. It says nothing about which wait set owns the token; returning a token checks that
// separately.
bool isLive(const DDS_AsyncWaitSetCompletionToken *token)
{
    std::lock_guard<std::mutex> lock(liveTokensMutex());
    return liveTokens().count(token) != 0;
}

// Linear search by address. The free_listed flag keeps a token from being listed twice, so the
// search stops at the first match, which also avoids using the iterator that erase has
// invalidated. The caller holds the wait set's exclusive area.
void removeFromFreeList(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token)
{
    auto &list = self->free_tokens;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == token) {
            list.erase(it);
            break;
        }
    }
    token->free_listed = false;
}

}  // namespace

extern "C" {

// Sets the base fields only and always succeeds. The semaphore belongs to the
// DDS_SemaphoreAsyncWaitSetCompletionToken functions, which call this one.
DDS_Boolean DDS_AsyncWaitSetCompletionToken_initialize(DDS_AsyncWaitSetCompletionToken *self, DDS_AsyncWaitSet *owner)
{
    self->token_state = DDS_AWS_TOKEN_STATE_READY;
    self->owner = owner;
    self->waiting = 0;
    self->result = DDS_RETCODE_OK;
    self->free_listed = false;
    self->application = false;
    self->release_when_done = false;
    return DDS_BOOLEAN_TRUE;
}

void DDS_AsyncWaitSetCompletionToken_finalize(DDS_AsyncWaitSetCompletionToken *)
{
    /* Nothing of the base record is owned. */
}

DDS_Boolean DDS_SemaphoreAsyncWaitSetCompletionToken_initialize(DDS_AsyncWaitSetCompletionToken *self,
                                                                DDS_AsyncWaitSet *owner)
{
    // Cleared first so that finalize, also called when creation fails below, can tell whether
    // there is a semaphore to delete.
    self->semaphore = nullptr;
    if (!DDS_AsyncWaitSetCompletionToken_initialize(self, owner)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "DDS_AsyncWaitSetCompletionToken");
        return DDS_BOOLEAN_FALSE;
    }
    /* Starts without a count: the first notification gives the first one. */
    self->semaphore = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    if (self->semaphore == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "counting semaphore");
        DDS_SemaphoreAsyncWaitSetCompletionToken_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Undoes initialize in reverse order. The pointer is cleared after deletion, so a second call does
// not delete the semaphore twice.
void DDS_SemaphoreAsyncWaitSetCompletionToken_finalize(DDS_AsyncWaitSetCompletionToken *self)
{
    if (self->semaphore != nullptr) {
        VOXOsapiSemaphore_delete(self->semaphore);
        self->semaphore = nullptr;
    }
    DDS_AsyncWaitSetCompletionToken_finalize(self);
}

// Allocates, initialises and then registers a token. Each failing step undoes the earlier ones and
// yields null, so a token that the caller receives is complete and listed as live. It is not yet
// counted as lent; loanToken does that.
DDS_AsyncWaitSetCompletionToken *DDS_SemaphoreAsyncWaitSetCompletionToken_new(DDS_AsyncWaitSet *owner)
{
    auto *token = vox::osapi::heapNew<DDS_AsyncWaitSetCompletionToken>();
    if (token == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_AsyncWaitSetCompletionToken)));
        return nullptr;
    }
    if (!DDS_SemaphoreAsyncWaitSetCompletionToken_initialize(token, owner)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_INIT_FAILURE_s, "DDS_AsyncWaitSetCompletionToken");
        vox::osapi::heapDelete(token);
        return nullptr;
    }
    /* Known by address from now on, so a stale pointer handed back later is recognised. */
    try {
        // The insertion may allocate and throw. The catch turns that into a null result, so no
        // exception crosses the C interface.
        std::lock_guard<std::mutex> lock(liveTokensMutex());
        liveTokens().insert(token);
    } catch (...) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s, "DDS_AsyncWaitSetCompletionToken");
        DDS_SemaphoreAsyncWaitSetCompletionToken_finalize(token);
        vox::osapi::heapDelete(token);
        return nullptr;
    }
    return token;
}

// Accepts null as a no-op. It touches neither the free list nor the loan counters, so the caller
// must have taken the token off the list first or clear the list afterwards.
void DDS_SemaphoreAsyncWaitSetCompletionToken_delete(DDS_AsyncWaitSetCompletionToken *self)
{
    if (self == nullptr) {
        return;
    }
    {
        // The address is withdrawn before the memory is freed. In the other order, the heap could
        // hand the same address to a new token on another thread, and this erase would then remove
        // the new token's entry.
        std::lock_guard<std::mutex> lock(liveTokensMutex());
        liveTokens().erase(self);
    }
    DDS_SemaphoreAsyncWaitSetCompletionToken_finalize(self);
    vox::osapi::heapDelete(self);
}

DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT = &g_useImplicitAndWait;
DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE = &g_ignore;

// Indexed as [current state][event], so the numbering of the state and event constants must match
// the rows and columns. A normal round is READY, submit to PENDING, notify to EXECUTED, wait to
// READY. A second submit while PENDING gives REFUSED, which the callers turn into an error without
// changing the state. The wait column is READY in every row.
const DDS_UnsignedLong DDS_AsyncWaitSet_g_CT_STATES[3][3] = {
        /* wait, submit, notify */
        {DDS_AWS_TOKEN_STATE_READY, DDS_AWS_TOKEN_STATE_PENDING, DDS_AWS_TOKEN_STATE_REFUSED},
        {DDS_AWS_TOKEN_STATE_READY, DDS_AWS_TOKEN_STATE_REFUSED, DDS_AWS_TOKEN_STATE_EXECUTED},
        {DDS_AWS_TOKEN_STATE_READY, DDS_AWS_TOKEN_STATE_REFUSED, DDS_AWS_TOKEN_STATE_REFUSED}};

DDS_Boolean DDS_AsyncWaitSetCompletionToken_isLiveI(const DDS_AsyncWaitSetCompletionToken *token)
{
    return isLive(token) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Pure pointer comparison, so it may be called with null or a stale pointer.
DDS_Boolean DDS_AsyncWaitSet_isSentinelToken(const DDS_AsyncWaitSetCompletionToken *token)
{
    return token == DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT ||
                           token == DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

namespace {

/* Lends a token; `application` marks one lent to the application, which keeps the wait set from
 * being deleted until it is given back (a token lent for one blocking call comes back by itself). */
DDS_AsyncWaitSetCompletionToken *loanToken(const char *function, DDS_AsyncWaitSet *self, bool application)
{
    // The area covers the free list, both counters and the token's flags, so two threads cannot be
    // lent the same token.
    vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(self), self->critical_section_ea);
    if (!area.entered()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s,
                            "enter");
        return nullptr;
    }
    DDS_AsyncWaitSetCompletionToken *token = nullptr;
    // Tokens are taken from the front and returned at the back, so the one idle longest is reused
    // first. Reuse keeps the semaphore; a new token is created only when the list is empty.
    if (!self->free_tokens.empty()) {
        token = self->free_tokens.front();
        self->free_tokens.erase(self->free_tokens.begin());
        token->free_listed = false;
    } else {
        token = DDS_SemaphoreAsyncWaitSetCompletionToken_new(self);
        if (token == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_CREATION_FAILURE_s,
                                "DDS_AsyncWaitSetCompletionToken");
        }
    }
    if (token != nullptr) {
        // Flags from the previous loan are overwritten here, so a reused token does not go back to
        // the free list by itself unless the new borrower asks for it.
        token->release_when_done = false;
        token->application = application;
        // Each loan counts in loaned_token_count, and application loans count in both. With one
        // token lent for a blocking call and one to the application, the counters are 2 and 1.
        ++self->loaned_token_count;
        if (application) {
            ++self->application_token_count;
        }
    }
    if (!area.leave()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s,
                            "leave");
        return nullptr;
    }
    return token;
}

// Reverses the counting in loanToken and must run exactly once per loan. Both callers ensure this
// by testing free_listed first. Clearing the application flag keeps an idle token from looking
// like one the application still holds.
void countReturned(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token)
{
    --self->loaned_token_count;
    if (token->application) {
        --self->application_token_count;
        token->application = false;
    }
}

}  // namespace

extern "C" {

DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_loanCompletionToken(DDS_AsyncWaitSet *self)
{
    return loanToken(__func__, self, false);
}

// Puts a token back for reuse without destroying it. The token must be non-null and live, since it
// is dereferenced without a check. Returning one that is already on the free list changes nothing
// and reports OK.
DDS_ReturnCode_t DDS_AsyncWaitSet_returnLoanedCompletionToken(DDS_AsyncWaitSet *self,
                                                              DDS_AsyncWaitSetCompletionToken *token)
{
    vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(self), self->critical_section_ea);
    if (!area.entered()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    if (token->owner != self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "the specified completion token was not loaned from this AsyncWaitSet");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A pending token will still be notified through its pointer. If it were lent again or deleted
    // now, that notification would reach the wrong borrower or freed memory.
    if (token->token_state == DDS_AWS_TOKEN_STATE_PENDING) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "completion token cannot be returned for reuse or deletion.\n"
                         "It is associated with a task pending processing.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!token->free_listed) {
        try {
            self->free_tokens.push_back(token);
        } catch (...) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "return loaned token");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // Flag and counters change only after push_back has succeeded, so a failed return leaves
        // the token lent and still counted.
        token->free_listed = true;
        countReturned(self, token);
    }
    if (!area.leave()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Destroys the idle tokens only; tokens still on loan are not on this list and stay untouched.
// Clearing the list afterwards leaves no pointers to the deleted tokens.
void DDS_AsyncWaitSet_deleteFreeTokensI(DDS_AsyncWaitSet *self)
{
    for (DDS_AsyncWaitSetCompletionToken *token : self->free_tokens) {
        DDS_SemaphoreAsyncWaitSetCompletionToken_delete(token);
    }
    self->free_tokens.clear();
}

// Prepares a token for a new request. Of the three states only READY accepts a submit, so a token
// whose earlier request was executed must first be collected by a wait.
DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_onSubmitI(DDS_AsyncWaitSetCompletionToken *token)
{
    const DDS_UnsignedLong next = DDS_AsyncWaitSet_g_CT_STATES[token->token_state][DDS_AWS_TOKEN_EVENT_SUBMIT];
    if (next == DDS_AWS_TOKEN_STATE_REFUSED) {
        if (token->token_state == DDS_AWS_TOKEN_STATE_PENDING) {
            DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "completion token currently in use");
        }
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "invalid completion token state");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    token->token_state = DDS_AWS_TOKEN_STATE_READY;
    // The outcome starts as an error, so a request that ends without anyone recording a result is
    // not reported as a success by the wait.
    token->result = DDS_RETCODE_ERROR;
    /* Drops a count an earlier notification may have left. */
    const VOXNtpTime zero = VOX_NTP_TIME_ZERO;
    // A zero timeout makes this a poll. Finding no count is the usual case, so the status is
    // ignored. A leftover count would let the next wait return before the new request had run.
    VOXOsapiSemaphore_take(token->semaphore, &zero);
    token->token_state = next;
    return DDS_RETCODE_OK;
}

// Takes back a submit whose request could not be handed over. Without it the token would stay
// PENDING, and a waiter would block for a notification that never comes.
void DDS_AsyncWaitSetCompletionToken_onSubmitFailedI(DDS_AsyncWaitSetCompletionToken *token)
{
    token->token_state = DDS_AWS_TOKEN_STATE_READY;
}

// Moves PENDING to EXECUTED and wakes the waiter; in any other state the notification is refused.
// It changes the owner's free list without entering the exclusive area, so the caller must already
// hold it.
DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_onNotifyI(DDS_AsyncWaitSetCompletionToken *token)
{
    const DDS_UnsignedLong next = DDS_AsyncWaitSet_g_CT_STATES[token->token_state][DDS_AWS_TOKEN_EVENT_NOTIFY];
    if (next == DDS_AWS_TOKEN_STATE_REFUSED) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s, "invalid event completion token state");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    token->token_state = next;
    if (token->release_when_done) {
        /* Nobody will collect it: collect it here and give it back to the free list. */
        DDS_AsyncWaitSet *owner = token->owner;
        // This path returns without giving the semaphore: with nobody to take the count, it would
        // be left over for the next borrower. READY lets that borrower submit at once.
        token->token_state = DDS_AWS_TOKEN_STATE_READY;
        token->release_when_done = false;
        if (!token->free_listed) {
            try {
                owner->free_tokens.push_back(token);
                token->free_listed = true;
                countReturned(owner, token);
            } catch (...) {
                DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "return loaned token");
            }
        }
        return DDS_RETCODE_OK;
    }
    // The count is kept if no thread is waiting yet, so a wait that starts after the notification
    // returns immediately.
    if (VOXOsapiSemaphore_give(token->semaphore) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_SEMAPHORE_GIVE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Must be entered with the wait set's exclusive area held. The area is left while the thread
// blocks and entered again before the token is updated, since the pool threads need it to make
// progress. The return value tells how the wait itself went; the outcome of the request is in
// token->result.
DDS_ReturnCode_t DDS_AsyncWaitSet_waitForTaskExecutedI(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token,
                                                       const struct DDS_Duration_t *max_wait)
{
    DDS_AsyncWaitSetThread *caller = DDS_AsyncWaitSetGlobals_getThreadSpecific(self->globals);
    // A request is complete only when every pool thread has run it, so a pool thread waiting here
    // would be waiting for itself.
    if (caller != nullptr && caller->owner == self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "waiting for request processed is not allowed within the same thread");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Waits across wait sets may only go from a lower level to a strictly higher one, which rules
    // out two pools waiting for each other in a circle. From level 0 to level 1 is allowed; from 1
    // to 1 or from 2 to 1 is refused.
    if (caller != nullptr && caller->owner->property.level >= self->property.level) {
        DDSLog_plainFor(__func__, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_KOVA_UTILITY,
                                 "%s: tid %llu dead lock risk: cannot enter AWS of level %d from AWS of level %d\n",
                                 __func__, static_cast<unsigned long long>(caller->thread_id.load()),
                                 self->property.level, caller->owner->property.level);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A notification gives a single count, so it could wake only one of two waiting threads.
    if (token->waiting != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "there is already a thread waiting on this completion token");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_UnsignedLong next = DDS_AsyncWaitSet_g_CT_STATES[token->token_state][DDS_AWS_TOKEN_EVENT_WAIT];
    // Since a wait always leads to READY, the states are equal only when the token is READY
    // already. No notification is due then, and taking the semaphore would block.
    if (next == token->token_state) {
        /* Nothing submitted, or already collected. */
        token->result = DDS_RETCODE_OK;
        return DDS_RETCODE_OK;
    }
    ZIZOWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self);
    // Set before the area is left, so that a second waiter or a delete arriving during the
    // blocking call sees that the token is occupied.
    token->waiting = 1;
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
        token->waiting = 0;
        return DDS_RETCODE_ERROR;
    }
    VOXNtpTime timeout = VOX_NTP_TIME_INFINITE;
    DDS_Duration_to_ntp_time(max_wait, &timeout);
    // Both fields must match the infinite duration. In that case a null timeout is passed and the
    // converted value is not used.
    const bool infinite = max_wait->sec == DDS_DURATION_INFINITE.sec && max_wait->nanosec == DDS_DURATION_INFINITE.nanosec;
    const int status = VOXOsapiSemaphore_take(token->semaphore, infinite ? nullptr : &timeout);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (status == VOX_OSAPI_SEMAPHORE_STATUS_TIMEOUT) {
        result = DDS_RETCODE_TIMEOUT;
    } else if (status != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_SEMAPHORE_TAKE_FAILURE);
        result = DDS_RETCODE_ERROR;
    }
    if (!ZIZOWorker_enterExclusiveArea(worker, nullptr, self->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    token->waiting = 0;
    // On a timeout the state stays as it is, so the request remains collectable: a later wait can
    // still take the notification. `next` was read before blocking but cannot be outdated, because
    // a wait leads to READY from every state.
    if (result == DDS_RETCODE_OK) {
        token->token_state = next;
    }
    return result;
}

// Lends a token marked as the application's, reusing an idle one if there is one. The application
// gives it back with DDS_AsyncWaitSet_delete_completion_token.
DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_create_completion_token(DDS_AsyncWaitSet *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    DDS_AsyncWaitSetCompletionToken *token = loanToken(__func__, self, true);
    if (token == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "loan completion token");
    }
    return token;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_delete_completion_token(DDS_AsyncWaitSet *self,
                                                          DDS_AsyncWaitSetCompletionToken *completion_token)
{
    if (self == nullptr || completion_token == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "completion_token");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Sentinels are static objects, so there is nothing to delete. This test has to come before
    // the live check, which would reject them.
    if (DDS_AsyncWaitSet_isSentinelToken(completion_token)) {
        return DDS_RETCODE_OK;
    }
    if (!isLive(completion_token)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "completion_token (not a live completion token)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    vox::zizo::AreaGuard area(DDS_AsyncWaitSet_callerWorkerI(self), self->critical_section_ea);
    if (!area.entered()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    if (completion_token->waiting != 0) {
        /* A thread is blocked on it: deleting it would pull the semaphore from under that thread. */
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_s,
                         "there is already a thread waiting on this completion token");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Returning first reuses the owner and pending checks and settles the counters. It enters the
    // same exclusive area again while it is held here, so the area must allow nested entry by one
    // worker.
    if (DDS_AsyncWaitSet_returnLoanedCompletionToken(self, completion_token) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s, "return loaned completion");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The return has just put the token on the free list, or it was there already. It must come
    // off before deletion, or a later loan would hand out freed memory.
    removeFromFreeList(self, completion_token);
    DDS_SemaphoreAsyncWaitSetCompletionToken_delete(completion_token);
    if (!area.leave()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Blocks until the submitted request has run or max_wait has passed, then reports the request's
// own result. A token with nothing submitted gives OK at once, as does a sentinel.
DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_wait(DDS_AsyncWaitSetCompletionToken *self,
                                                      const struct DDS_Duration_t *max_wait)
{
    if (self == nullptr || max_wait == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "max_wait");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_AsyncWaitSet_isSentinelToken(self)) {
        return DDS_RETCODE_OK;
    }
    if (max_wait->sec < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s, "max_wait");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isLive(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, DDS_LOG_BAD_PARAMETER_s,
                         "self (not a live completion token)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The owner is read only after the live check, because a stale pointer must not be
    // dereferenced.
    DDS_AsyncWaitSet *owner = self->owner;
    ZIZOWorker *worker = DDS_AsyncWaitSet_callerWorkerI(owner);
    // Entered here because waitForTaskExecutedI expects to hold the area, and kept until the
    // result has been read, so another submit cannot overwrite it in between.
    if (worker == nullptr || !ZIZOWorker_enterExclusiveArea(worker, nullptr, owner->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_ENTER_EXCLUSIVE_AREA_FAILURE_s,
                         "owner AWS EA");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_ReturnCode_t result = DDS_AsyncWaitSet_waitForTaskExecutedI(owner, self, max_wait);
    // A successful wait only means that the request was processed, so the request's recorded
    // result replaces it. A timeout is an expected outcome and is passed on without a log entry.
    if (result == DDS_RETCODE_OK) {
        result = self->result;
    } else if (result != DDS_RETCODE_TIMEOUT) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, VOX_LOG_ANY_FAILURE_s,
                         "wait for AsyncWaitSet to execute task");
    }
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, owner->critical_section_ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_KOVA_UTILITY, ZIZO_LOG_WORKER_EXCLUSIVE_AREA_FAILURE_s,
                         "owner WSCT EA");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

}  // extern "C"
