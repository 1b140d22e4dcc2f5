/*
 * Turns a discovery policy into the forms the transport side works with: lists of unicast and
 * multicast locators, and the alias lists and priorities of the SPDP and SEDP endpoints. Both
 * locator functions follow one path: check the pointers, reset the count, join enabled_transports
 * into one alias string, work out the metatraffic port and let the configurator fill the caller's
 * list up to a bounded limit. Too many locators, or none, lead to a warning and still return OK,
 * while a failed join or a failed resolution is an error. The property functions copy values and
 * join aliases, and need valid pointers from the caller.
 */
#include "redevadi/qos/dds_c_qos_discovery_locators.h"

#include <algorithm>
#include <cstring>

#include "dave/qos/dave_qos_transport.h"
#include "dave/common/dave_types.h"
#include "qos/qos_policy_impl.hpp"
#include "dave/transport/dave_netio_configurator.h"
#include "osapi/osapi_scope.hpp"

using namespace redevadi::qos;

namespace {

// The locator list holds DAVE_LOCATOR_LIST_MAX locators whatever a caller states.
int32_t boundedCapacity(DDS_Long capacity) { return std::clamp<DDS_Long>(capacity, 0, DAVE_LOCATOR_LIST_MAX); }

// Copies the alias list to the caller's buffer, when one is given, on every return.
auto copyAliasesOut(const char *list, char *out)
{
    // The guard holds the pointer and not the text, so it copies what the list contains when the
    // scope ends. The caller must keep the guard in a named variable, or it would run at once, and
    // must declare the list before it. The whole fixed size is copied, so a non-null out needs
    // room for DDS_TRANSPORT_ALIAS_LIST_SIZE bytes.
    return vox::osapi::ScopeExit([list, out] {
        if (out != nullptr) {
            std::memcpy(out, list, DDS_TRANSPORT_ALIAS_LIST_SIZE);
        }
    });
}

// NULL arguments: logged, DDS_RETCODE_BAD_PARAMETER.
bool argumentsMissing(const char *function, const void *self, const void *locators, const void *ports)
{
    // Names the first missing argument in the order self, locators, ports; if several are NULL,
    // only that one is logged.
    const char *missing = self == nullptr ? "self" : locators == nullptr ? "locators" : ports == nullptr ? "ports" : nullptr;
    if (missing != nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, missing);
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_unicast_locators(
        const struct DDS_DiscoveryQosPolicy *self, struct DAVELocatorQosPolicy *locators, DDS_Long max_locators,
        DDS_Long domain_id, DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *ports,
        struct VOXNetioConfigurator *configurator, char *alias_list_out, struct ZIZOWorker *worker)
{
    // Taken here so that the log names this function; inside argumentsMissing, __func__ would give
    // the helper's name.
    const char *const function = __func__;
    // Zero-filled because the guard below copies it on the early returns too; a caller whose
    // arguments are refused then receives an empty list and not stale bytes.
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {};
    const auto copyOut = copyAliasesOut(aliases, alias_list_out);
    if (argumentsMissing(function, self, locators, ports)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The unicast port depends on the participant index, so a negative one is refused before
    // anything is derived from it. On this return and the one above, locators is left untouched;
    // after the reset below, an earlier count is lost even if a later step fails.
    if (participant_index < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_ERROR;
    }
    locators->count = 0;
    const DDS_ReturnCode_t joined =
            DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &self->enabled_transports);
    if (joined != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
        return joined;
    }
    const int64_t port = DDS_RtpsWellKnownPorts_get_metatraffic_unicast_port(ports, domain_id, participant_index);
    const char enabled[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {};
    // The caller's maximum is brought into the list's range: -1 becomes 0, and a value above
    // DAVE_LOCATOR_LIST_MAX becomes that constant.
    const int32_t limit = boundedCapacity(max_locators);
    int excess = 0;
    if (!VOXNetioConfigurator_populateUnicastLocators(configurator, &excess, &locators->count, locators->locators,
                                                      limit, aliases, port, enabled, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, aliases, enabled);
        return DDS_RETCODE_ERROR;
    }
    // Excess is not a failure: the locators that fitted stay in the list. An empty result is worth
    // a warning only if transports were enabled, since with none enabled no locator is expected.
    if (excess) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss,
                    static_cast<int>(limit), aliases, enabled);
    } else if (locators->count == 0 && DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&self->enabled_transports)) > 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss, aliases, enabled);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_multicast_locators(
        const struct DDS_DiscoveryQosPolicy *self, struct DAVELocatorQosPolicy *locators, DDS_Long max_locators,
        DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports, struct VOXNetioConfigurator *configurator,
        char *alias_list_out, struct ZIZOWorker *worker)
{
    const char *const function = __func__;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {};
    const auto copyOut = copyAliasesOut(aliases, alias_list_out);
    if (argumentsMissing(function, self, locators, ports)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    locators->count = 0;
    const DDS_ReturnCode_t joined =
            DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &self->enabled_transports);
    if (joined != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
        return joined;
    }
    // Unlike the unicast port, this one takes no participant index, so participants of the same
    // domain with the same port settings arrive at the same port.
    const int64_t port = DDS_RtpsWellKnownPorts_get_metatraffic_multicast_port(ports, domain_id);
    const int32_t limit = boundedCapacity(max_locators);
    const VOXNetioLocatorOptions options = {1, 0, 1, 0};
    // The sequence accessors take a non-const pointer; the loop only reads the addresses, so the
    // policy is not changed.
    auto *addresses = const_cast<DDS_StringSeq *>(&self->multicast_receive_addresses);
    const DDS_Long length = DDS_StringSeq_get_length(addresses);
    // Each round passes the same array and the running count, so locators of all addresses gather
    // in one list and share one limit. With no receive addresses the loop is skipped and the
    // result is OK with a count of 0.
    for (DDS_Long i = 0; i < length; ++i) {
        const char *address = *DDS_StringSeq_get_reference(addresses, i);
        if (address == nullptr) {
            address = "";  // refused by the consistency check; resolved as the transports' own address
        }
        // Remembered so that the test after the call can tell whether this address added anything,
        // as the count also includes earlier addresses.
        const int32_t before = locators->count;
        int excess = 0;
        // A failure ends the whole conversion, but the count is not reset, so locators from
        // earlier addresses remain in the list beside the error code.
        if (!VOXNetioConfigurator_populateLocatorsFromLocatorString(configurator, &excess, &locators->count,
                                                                    locators->locators, limit, address, port,
                                                                    aliases, &options, worker)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                     "Locators for multicast peer %s.", address);
            return DDS_RETCODE_ERROR;
        }
        // The limit is used up, so later addresses are not tried; the function still returns OK
        // with what fitted.
        if (excess) {
            DDSLog_warnTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_IGNORE_TEMPLATE,
                                "Too many multicast locators (>%d) for peer %s, some will be ignored.",
                                static_cast<int>(limit), address);
            break;
        }
        if (locators->count == before) {
            DDSLog_warnTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_IGNORE_TEMPLATE,
                                "None of the enabled transports can send to multicast peer %s.", address);
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_spdp_base_property(const struct DDS_DiscoveryQosPolicy *self,
                                                              struct DAVESpdpTransportBaseProperty *property)
{
    // Written before the join, so the priority is already changed if the join fails, while
    // acceptUnknownPeers is set only after it succeeds.
    property->metatrafficTransportPriority = self->metatraffic_transport_priority;
    if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(property->enabledAliasList,
                                                                 &self->enabled_transports) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
        return DDS_RETCODE_ERROR;
    }
    property->acceptUnknownPeers = toWord(self->accept_unknown_peers);
    return DDS_RETCODE_OK;
}

// Both endpoints receive the alias list, but the priority is set on participantStateWriter only;
// the transportPriority of participantProxyReader keeps the value it had.
DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_spdp_property(const struct DDS_DiscoveryQosPolicy *self,
                                                         struct DAVESpdpTransportProperty *property)
{
    property->participantStateWriter.transportPriority = self->metatraffic_transport_priority;
    // Each endpoint owns its list, so the aliases are joined once for each. If the second join
    // fails, the first list has already been replaced.
    for (DAVEDiscoveryEndpointTransport *endpoint :
         {&property->participantStateWriter, &property->participantProxyReader}) {
        const DDS_ReturnCode_t joined =
                DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(endpoint->aliasList,
                                                                         &self->enabled_transports);
        if (joined != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
            return joined;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_sedp_property(const struct DDS_DiscoveryQosPolicy *self,
                                                         struct DAVESedpTransportProperty *property)
{
    // The endpoints are gathered once and walked twice. The joins, which can fail, come first, so
    // the priorities change only when all four lists have been written.
    DAVEDiscoveryEndpointTransport *const endpoints[] = {&property->publicationReader, &property->subscriptionReader,
                                                         &property->publicationWriter, &property->subscriptionWriter};
    for (DAVEDiscoveryEndpointTransport *endpoint : endpoints) {
        const DDS_ReturnCode_t joined =
                DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(endpoint->aliasList,
                                                                         &self->enabled_transports);
        if (joined != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
            return joined;
        }
    }
    for (DAVEDiscoveryEndpointTransport *endpoint : endpoints) {
        endpoint->transportPriority = self->metatraffic_transport_priority;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
