/*
 * Keeps two small per-participant records as handles on work done elsewhere: one for asserting
 * liveliness, one for locator pinging. Creation copies the caller's settings, and for liveliness
 * it also passes two of them on to the participant at once. Enabling succeeds only once the
 * participant is enabled, and shutdown is final, because shutDown is never cleared and enable
 * refuses after it. The flags are atomics, so a single flag may be read and written from different
 * threads without a lock, but nothing ties two of them together.
 */
#include "dave/discovery/dave_liveliness.h"
#include "dave/request/dave_locator_reachability.h"

#include <atomic>
#include <cstring>

#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "osapi/osapi_object.h"

/* Logs a bad parameter in the name of the calling function. */
#define DAVE_LOG_BAD_PARAMETER(what) \
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n", (what))

// The participant is borrowed, so deleting the record leaves it alone.
struct DAVEInterParticipant {
    DAVEParticipant *participant = nullptr;
    DAVELivelinessProperty property{};
    std::atomic<bool> enabled{false};
    std::atomic<bool> shutDown{false};
    // Bits are only added here, so a liveliness writer that was stopped stays stopped for the life
    // of the record.
    std::atomic<int32_t> stoppedWriters{0};
};

struct DAVELocatorPingChannel {
    DAVEParticipant *participant = nullptr;
    DAVELocatorPingProperty property{};
    std::atomic<bool> enabled{false};
    std::atomic<bool> shutDown{false};
    // Number of suspends not yet resumed; resumePingI keeps it from going below zero.
    std::atomic<int32_t> suspended{0};
};

extern "C" {

void DAVELocatorPingProperty_initialize(DAVELocatorPingProperty *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    self->assertPeriod = VOXNtpTime{20, 0};
    self->changeDetectionPeriod = VOXNtpTime{60, 0};
    self->remoteParticipantAllocation = DAVEGrowthProperty{};
    self->remoteParticipantAllocation.maximal = -1;
    self->remoteLocatorAllocation.maximal = -1;
    self->locatorsPerParticipant = 1;
}

DAVEInterParticipant *DAVEInterParticipant_new(DAVEParticipant *participant, void * /*facade*/,
                                               ZIZOExclusiveArea * /*ea1*/, ZIZOExclusiveArea * /*ea2*/,
                                               const DAVELivelinessProperty *property, ZIZOWorker *worker)
{
    if (participant == nullptr || property == nullptr || worker == nullptr) {
        // Names the first missing argument, in the order participant, property, worker.
        DAVE_LOG_BAD_PARAMETER(participant == nullptr ? "participant" : property == nullptr ? "property" : "worker");
        return nullptr;
    }
    DAVEInterParticipant *self = vox::osapi::heapNew<DAVEInterParticipant>();
    if (self == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "liveliness");
        return nullptr;
    }
    self->participant = participant;
    self->property = *property;
    // Both settings reach the participant at creation, not at enable. notEnabled is inverted on
    // the way: zero turns the participant messages on.
    vox::dave::setParticipantMessageReaderReliable(participant, property->reliableReader != 0);
    vox::dave::setParticipantMessages(participant, property->notEnabled == 0);
    return self;
}

VOXBoolean DAVEInterParticipant_enable(DAVEInterParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || self->shutDown.load() || !DAVEParticipant_isEnabled(self->participant)) {
        return VOX_FALSE;
    }
    self->enabled.store(true);
    return VOX_TRUE;
}

VOXBoolean DAVEInterParticipant_isEnabled(const DAVEInterParticipant *self)
{
    return self != nullptr && self->enabled.load() ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEInterParticipant_shutdown(DAVEInterParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self != nullptr) {
        // Raised before enabled drops, so an enable that starts in between is refused instead of
        // undoing the shutdown.
        self->shutDown.store(true);
        self->enabled.store(false);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEInterParticipant_shutdownWriter(DAVEInterParticipant *self, int32_t selector, ZIZOWorker * /*worker*/)
{
    // One unknown bit rejects the whole call: 0x3 stops both writers, 0x4 stops none and returns
    // FALSE. A selector of 0 is accepted and changes nothing.
    if (self == nullptr ||
        (selector & ~(DAVE_INTER_PARTICIPANT_WRITER_AUTOMATIC | DAVE_INTER_PARTICIPANT_WRITER_MANUAL)) != 0) {
        return VOX_FALSE;
    }
    self->stoppedWriters.fetch_or(selector);
    return VOX_TRUE;
}

VOXBoolean DAVEInterParticipant_assertLiveliness(DAVEInterParticipant *self, ZIZOWorker *worker)
{
    // Only the manual bit is tested, so a record with just the automatic writer stopped (0x1)
    // still asserts.
    if (self == nullptr || !self->enabled.load() ||
        (self->stoppedWriters.load() & DAVE_INTER_PARTICIPANT_WRITER_MANUAL) != 0) {
        return VOX_FALSE;
    }
    return DAVEParticipant_assertLiveliness(self->participant, worker);
}

void DAVEInterParticipant_getProperty(const DAVEInterParticipant *self, DAVELivelinessProperty *property)
{
    if (self != nullptr && property != nullptr) {
        *property = self->property;
    }
}

void DAVEInterParticipant_delete(DAVEInterParticipant *self, ZIZOWorker * /*worker*/)
{
    vox::osapi::heapDelete(self);
}

DAVELocatorPingChannel *DAVELocatorPingChannel_new(DAVEParticipant *participant, void * /*facade*/,
                                                   ZIZOExclusiveArea * /*ea1*/, ZIZOExclusiveArea * /*ea2*/,
                                                   const DAVELocatorPingProperty *property, ZIZOWorker *worker)
{
    if (participant == nullptr || property == nullptr || worker == nullptr) {
        DAVE_LOG_BAD_PARAMETER(participant == nullptr ? "participant" : property == nullptr ? "property" : "worker");
        return nullptr;
    }
    DAVELocatorPingChannel *self = vox::osapi::heapNew<DAVELocatorPingChannel>();
    if (self == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_CREATION_FAILURE_s, "locator ping channel");
        return nullptr;
    }
    // Nothing starts yet: the periods are only stored until enable hands them to the reachability
    // reports.
    self->participant = participant;
    self->property = *property;
    return self;
}

VOXBoolean DAVELocatorPingChannel_enable(DAVELocatorPingChannel *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || self->shutDown.load() || !DAVEParticipant_isEnabled(self->participant)) {
        return VOX_FALSE;
    }
    /* The locator-reachability reports run with the channel. */
    if (!DAVELocatorReachability_start(self->participant, &self->property.assertPeriod,
                                       &self->property.changeDetectionPeriod)) {
        return VOX_FALSE;
    }
    // Reached only when the reports have started; after a failed start the flag keeps its earlier
    // value.
    self->enabled.store(true);
    return VOX_TRUE;
}

VOXBoolean DAVELocatorPingChannel_shutdown(DAVELocatorPingChannel *self, ZIZOWorker * /*worker*/, int32_t /*flags*/)
{
    if (self != nullptr) {
        DAVELocatorReachability_stop(self->participant);
        self->shutDown.store(true);
        self->enabled.store(false);
    }
    return VOX_TRUE;
}

void DAVELocatorPingChannel_delete(DAVELocatorPingChannel *self, ZIZOWorker * /*worker*/)
{
    if (self != nullptr) {
        // Covers a channel deleted without a shutdown. After a shutdown this is a second stop for
        // the same participant, so stopping has to tolerate being repeated.
        DAVELocatorReachability_stop(self->participant);
    }
    vox::osapi::heapDelete(self);
}

VOXBoolean DAVELocatorPingChannel_suspendPingI(DAVELocatorPingChannel *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    self->suspended.fetch_add(1);
    return VOX_TRUE;
}

VOXBoolean DAVELocatorPingChannel_resumePingI(DAVELocatorPingChannel *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    // Lowers the count by one without passing zero: a failed exchange reloads current and the loop
    // tests it again. At 2 the call stores 1 and returns TRUE although pinging is still suspended;
    // at 0 the loop body is never tried and the result is FALSE.
    int32_t current = self->suspended.load();
    while (current > 0 && !self->suspended.compare_exchange_weak(current, current - 1)) {
    }
    return current > 0 ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVELocatorPingChannel_isPinging(const DAVELocatorPingChannel *self)
{
    // Suspending leaves enabled alone, so an enabled channel pings again as soon as the count is
    // back at zero.
    return self != nullptr && self->enabled.load() && self->suspended.load() == 0 ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
