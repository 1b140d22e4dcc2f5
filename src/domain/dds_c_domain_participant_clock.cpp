/* The participant's clocks: the external clock that stamps the application's time (source
 * timestamps, get_current_time) and the internal one that times the participant's events. Either
 * comes from the process's internal defaults when set there, else from the participant's
 * "dds.clock.external_clock" / "dds.clock.internal_clock" property: a comma-separated list of
 * "monotonic", "realtime" and "system", tried in order; without the property the system clock. */
#include <cstring>
#include <string>
#include <string_view>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_internal_defaults.h"
#include "osapi/osapi_clock.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/qos/dds_c_property.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Matches the whole name with case, so "Monotonic" is unknown. A null result means either an
// unknown name or an unset clock in the globals; the list parser treats both alike and moves on to
// the next name.
VOXClock *clockNamed(std::string_view name, const DDS_DomainParticipantGlobals *globals)
{
    if (name == "monotonic") {
        return globals->monotonicClock;
    }
    if (name == "realtime" || name == "system") {
        return globals->systemClock;
    }
    return nullptr;
}

// Picks a clock by precedence: the process-wide default, the preset for this one role, the
// participant's property, then the system clock. The callers have already checked qos and globals,
// which are used here without a test.
VOXClock *clockOf(const DDS_DomainParticipantQos *qos, const DDS_DomainParticipantGlobals *globals,
                  VOXClock *preset, const char *property)
{
    // This default serves both roles, so once it is set the external and internal clocks are the
    // same object and neither the presets nor the properties are looked at.
    if (KOVA_g_internalDefaults.clock != nullptr) {
        return KOVA_g_internalDefaults.clock;
    }
    if (preset != nullptr) {
        return preset;
    }
    const DDS_Property_t *entry = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos->property), property);
    // The system clock stands in only for an absent property. A property that is present but names
    // no usable clock yields null from the parser, and the callers see that as a failure.
    if (entry == nullptr) {
        return globals->systemClock;
    }
    return DDS_DomainParticipant_get_clock_from_stringI(globals, entry->value);
}

}  // namespace

extern "C" {

// Returns the first usable clock in the list, or null. For "foo, monotonic" the first token is
// "foo", which is unknown; start then moves to 4, the token " monotonic" loses its space, and the
// monotonic clock is returned if the globals hold one.
VOXClock *DDS_DomainParticipant_get_clock_from_stringI(const DDS_DomainParticipantGlobals *globals, const char *text)
{
    if (globals == nullptr || text == nullptr) {
        return nullptr;
    }
    // The view refers to the caller's text without copying it, and the tokens are cut from the
    // same characters.
    const std::string_view all(text);
    std::size_t start = 0;
    // The test is <= because a trailing comma leaves start equal to the size, which substr still
    // accepts and turns into an empty token. After the last token, end is the size, so start
    // becomes size + 1 and the loop ends; for "realtime" that is 9 against 8.
    while (start <= all.size()) {
        std::size_t end = all.find(',', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        std::string_view token = all.substr(start, end - start);
        // Only spaces are trimmed. A tab stays in the token and makes the name unknown.
        while (!token.empty() && token.front() == ' ') {
            token.remove_prefix(1);
        }
        while (!token.empty() && token.back() == ' ') {
            token.remove_suffix(1);
        }
        // Empty tokens, as between two commas, are skipped rather than ending the search.
        if (VOXClock *clock = token.empty() ? nullptr : clockNamed(token, globals)) {
            return clock;
        }
        start = end + 1;
    }
    return nullptr;
}

VOXClock *DDS_DomainParticipant_get_external_clockI(const DDS_DomainParticipantQos *qos,
                                                    const DDS_DomainParticipantGlobals *globals)
{
    if (qos == nullptr || globals == nullptr) {
        return nullptr;
    }
    return clockOf(qos, globals, KOVA_g_internalDefaults.externalClock, "dds.clock.external_clock");
}

VOXClock *DDS_DomainParticipant_get_internal_clockI(const DDS_DomainParticipantQos *qos,
                                                    const DDS_DomainParticipantGlobals *globals)
{
    if (qos == nullptr || globals == nullptr) {
        return nullptr;
    }
    return clockOf(qos, globals, KOVA_g_internalDefaults.internalClock, "dds.clock.internal_clock");
}

// Reads the participant's QoS, picks the external clock from it and converts that clock's time.
// The QoS is fetched on each call, so the clock choice is made anew each time. current_time is
// written only when every step succeeded.
DDS_ReturnCode_t DDS_DomainParticipant_get_current_time(DDS_DomainParticipant *self, DDS_Time_t *current_time)
{
    if (self == nullptr || current_time == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "current_time");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantQos qos;
    // From here on the local QoS must be finalized, so the later steps record a failure in result
    // and fall through instead of returning early.
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_DomainParticipant_get_qosI(self, &qos, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "participant QoS");
        result = DDS_RETCODE_ERROR;
    }
    VOXClock *clock = nullptr;
    // The result test comes first so that a QoS that could not be read is never used to pick a
    // clock. The clock found is borrowed from the globals or the defaults and is not released
    // here.
    if (result == DDS_RETCODE_OK &&
        (clock = DDS_DomainParticipant_get_external_clockI(&qos, self->globals)) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "external clock");
        result = DDS_RETCODE_ERROR;
    }
    VOXNtpTime now{};
    // The short-circuit also protects the call through clock, which is null if the step above
    // failed.
    if (result == DDS_RETCODE_OK && !clock->getTime(clock, &now)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "time");
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        DDS_Time_from_ntp_time(current_time, &now);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return result;
}

}  // extern "C"
