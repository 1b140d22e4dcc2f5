/* The participant's discovery, liveliness and locator-ping components. Participant and endpoint
 * discovery run inside the core participant: the discovery record keeps the configuration the
 * participant's QoS operations report and guard. Liveliness and locator ping are the core's
 * channels of the same names, made, enabled, shut down and deleted here. */
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_discovery_component.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/discovery/dave_liveliness.h"
#include "dave/participant/dave_participant.h"
#include "dave/qos/dave_qos.h"
#include "domain/dds_c_domain_participant_qos_translate.h"
#include "redevadi/qos/dds_c_property.h"

namespace {

/* The participant- and endpoint-discovery properties filled from the QoS (a setting that cannot
 * be converted fails the participant's creation) and handed to the core participant, which runs
 * both. false (logged) when the QoS cannot be converted. */
bool handDiscoveryPropertiesToCore(DDS_DomainParticipantDiscovery *self, DDS_DomainParticipant *participant,
                                   const DDS_DomainParticipantQos *qos)
{
    DAVESpdpBaseProperty base;
    std::memset(&base, 0, sizeof(base));
    // Participant announcements are taken in fragments only when the discovery configuration asks.
    base.participantReaderFragmentation.disableFragmentationSupport = 1;
    // With participant discovery off, base keeps only its preset values and is not handed on; the
    // core gets a null pointer instead.
    if (self->spdp_enabled) {
        // This structure lives only for the conversion. Just base is passed to the core further
        // down, but a failure to fill either one stops the initialization.
        DAVESpdpProperty spdp;
        std::memset(&spdp, 0, sizeof(spdp));
        if (DDS_DomainParticipantQos_to_spdp_property(qos, &base, &spdp, nullptr, participant, self->participant) !=
            DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATE_TEMPLATE, "%s", "SPDP Property");
            return false;
        }
    }
    // Zeroed even when endpoint discovery is off, though it is then neither filled nor passed on.
    DAVESedpProperty sedp;
    std::memset(&sedp, 0, sizeof(sedp));
    if (self->sedp_enabled &&
        DDS_DomainParticipantQos_to_sedp_property(qos, &sedp, nullptr, nullptr, participant) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery QoS to SEDP property");
        return false;
    }
    // A null pointer stands for a discovery kind that is switched off. Both structures are locals
    // of this function, so their own storage ends when it returns.
    if (DAVEParticipant_setDiscoveryProperties(self->participant, self->spdp_enabled ? &base : nullptr,
                                               self->sedp_enabled ? &sedp : nullptr) != DAVE_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery properties");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// ---- Discovery --------------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_initialize(DDS_DomainParticipantDiscovery *self, DDS_Long domain_id,
                                                          DDS_DomainParticipant *participant,
                                                          const DDS_DomainParticipantQos *qos, ZIZOWorker *)
{
    // Clears the record without releasing anything, so a record that is still initialized must go
    // through finalizeI first or its policy copy is lost.
    std::memset(self, 0, sizeof(*self));
    self->domain_id = domain_id;
    // Has to be set before the properties are handed over, as the helper reads the core
    // participant from this record.
    self->participant = participant != nullptr ? participant->presentation.participant : nullptr;
    self->dns_tracker_active = DDS_DomainParticipantDiscovery_is_finite_dns_periodI(
            &qos->discovery_config.dns_tracker_polling_period);
    DDS_DiscoveryConfigQosPolicy_initialize(&self->discovery_config);
    // Set before the copy on purpose: finalizeI does nothing while this flag is false, so a failed
    // copy would otherwise leave the policy unreleased.
    self->initialized = DDS_BOOLEAN_TRUE;
    if (DDS_DiscoveryConfigQosPolicy_copy(&self->discovery_config, &qos->discovery_config) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "discovery configuration");
        DDS_DomainParticipantDiscovery_finalizeI(self, nullptr);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const DDS_DiscoveryConfigBuiltinPluginKindMask plugins = qos->discovery_config.builtin_discovery_plugins;
    // Either protocol version's bit is enough. A mask holding only the SEDP bit gives spdp_enabled
    // false and sedp_enabled true, and the core then gets a null base property with a filled
    // endpoint one.
    self->spdp_enabled = (plugins & (DDS_DISCOVERYCONFIG_BUILTIN_SPDP | DDS_DISCOVERYCONFIG_BUILTIN_SPDP2)) != 0;
    self->sedp_enabled = (plugins & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0;
    // This table serves the log messages only. What the core is given depends on the two flags set
    // above.
    const struct {
        const char *name;
        bool on;
    } reported[] = {
            {"Simple Participant Discovery Protocol",
             (plugins & (DDS_DISCOVERYCONFIG_BUILTIN_SPDP | DDS_DISCOVERYCONFIG_BUILTIN_DPSE)) != 0},
            {"Simple Endpoint Discovery Protocol", (plugins & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0},
            {"PA Client", (plugins & DDS_DISCOVERYCONFIG_BUILTIN_EDS) != 0},
    };
    for (const auto &plugin : reported) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN,
                       plugin.on ? DDS_LOG_BUILTIN_DISCOVERY_PLUGIN_ENABLED_s : DDS_LOG_BUILTIN_DISCOVERY_PLUGIN_DISABLED_s,
                       plugin.name);
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ENABLE_TEMPLATE, "%s",
                           (plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0
                                   ? "Simple Participant Discovery Protocol 2.0 is enabled.\n"
                                   : "Simple Participant Discovery Protocol 2.0 is disabled.\n");
    // Needs both enabled flags, so it must stay after they are derived from the mask. On failure
    // the policy copy is released again and the record goes back to uninitialized.
    if (!handDiscoveryPropertiesToCore(self, participant, qos)) {
        DDS_DomainParticipantDiscovery_finalizeI(self, nullptr);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_enableI(DDS_DomainParticipantDiscovery *, ZIZOWorker *)
{
    /* SPDP and SEDP start with the core participant. */
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantDiscovery_get_qosI(const DDS_DomainParticipantDiscovery *self,
                                             DDS_DomainParticipantQos *qos)
{
    // A record that was never initialized, or is already finalized, leaves the caller's
    // discovery_config as it was.
    if (self->initialized) {
        DDS_DiscoveryConfigQosPolicy_copy(&qos->discovery_config, &self->discovery_config);
    }
}

// Compares the wanted QoS with the copy kept in the record and reports the first difference found.
// Only the two masks are guarded; a change to any other discovery_config field passes. Nothing is
// modified, so a caller can check before applying a larger QoS change.
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_check_qosI(const DDS_DomainParticipantDiscovery *self,
                                                          const DDS_DomainParticipantQos *qos)
{
    /* The discovery plug-ins and the builtin channels are chosen once. */
    if (qos->discovery_config.builtin_discovery_plugins != self->discovery_config.builtin_discovery_plugins) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s,
                         "discovery_config.builtin_discovery_plugins");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (qos->discovery_config.enabled_builtin_channels != self->discovery_config.enabled_builtin_channels) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s,
                         "discovery_config.enabled_builtin_channels");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

// Repeats the check itself, so calling it without check_qosI first is fine, and a refused change
// leaves the stored configuration intact. Only the record is updated here; the core is handed its
// discovery properties during initialize and not again from this function.
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_set_qosI(DDS_DomainParticipantDiscovery *self,
                                                        const DDS_DomainParticipantQos *qos)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantDiscovery_check_qosI(self, qos);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (DDS_DiscoveryConfigQosPolicy_copy(&self->discovery_config, &qos->discovery_config) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "discovery_config");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// The record owns no thread or channel that would need stopping; its one resource, the policy
// copy, is released by finalizeI.
DDS_ReturnCode_t DDS_DomainParticipantDiscovery_shutdownI(DDS_DomainParticipantDiscovery *, ZIZOWorker *)
{
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantDiscovery_finalizeI(DDS_DomainParticipantDiscovery *self, ZIZOWorker *)
{
    // The flag makes a second call, or a call on a zero-filled record that was never initialized,
    // do nothing. The policy is therefore finalized once per initialize.
    if (self == nullptr || !self->initialized) {
        return;
    }
    DDS_DiscoveryConfigQosPolicy_finalize(&self->discovery_config);
    self->initialized = DDS_BOOLEAN_FALSE;
}

// ---- Liveliness and locator ping -------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantLiveliness_initialize(DDS_DomainParticipantLiveliness *self,
                                                           const DDS_DomainParticipantQos *qos,
                                                           DAVEParticipant *participant, ZIZOExclusiveArea *ea,
                                                           ZIZOWorker *worker)
{
    // Zeroing leaves inter_participant null until the channel is made. The other liveliness
    // functions test that pointer, so a failed initialize needs no cleanup of its own.
    std::memset(self, 0, sizeof(*self));
    // Kept in the record because get_qosI reports the length from here.
    self->inter_participant_data_max_length = qos->resource_limits.inter_participant_data_max_length;
    DAVELivelinessProperty property;
    std::memset(&property, 0, sizeof(property));
    DDS_DomainParticipantLivelinessSettingsI settings;
    std::memset(&settings, 0, sizeof(settings));
    DDS_DomainParticipantQos_to_liveliness_property(qos, &property, &settings);
    /* A channel the participant will not enable is not run by the core at all: it would otherwise
     * announce and send from the participant's start. */
    DDS_Boolean autoEnable = DDS_BOOLEAN_TRUE;
    // Both the starting value and the default passed in are TRUE, so without the property the
    // channel is enabled.
    DDS_PropertyQosPolicyHelper_lookup_boolean_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property),
                                                        &autoEnable, "dds.domain_participant.auto_enable_liveliness",
                                                        DDS_BOOLEAN_TRUE);
    // The core's field has the opposite sense: a property value of false gives autoEnable 0 and
    // notEnabled 1. It must be set before the channel is created from the property, and after the
    // translation above, which fills the same structure.
    property.notEnabled = autoEnable ? 0 : 1;
    // The same exclusive area is passed for both area arguments.
    self->inter_participant =
            DAVEInterParticipant_new(participant, DAVEParticipant_getFacade(participant), ea, ea, &property, worker);
    if (self->inter_participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Can be called repeatedly: a missing channel and one that is already enabled both count as
// success, and only a refusal by the core gives ERROR. No message is logged here, so reporting is
// left to the caller.
DDS_ReturnCode_t DDS_DomainParticipantLiveliness_enableI(DDS_DomainParticipantLiveliness *self, ZIZOWorker *worker)
{
    if (self->inter_participant == nullptr || DAVEInterParticipant_isEnabled(self->inter_participant)) {
        return DDS_RETCODE_OK;
    }
    return DAVEInterParticipant_enable(self->inter_participant, worker) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

void DDS_DomainParticipantLiveliness_get_qosI(const DDS_DomainParticipantLiveliness *self,
                                              DDS_DomainParticipantQos *qos)
{
    // Without a channel the caller's value stays as it is, so a failed or finalized component does
    // not overwrite it with its own.
    if (self->inter_participant != nullptr) {
        qos->resource_limits.inter_participant_data_max_length = self->inter_participant_data_max_length;
    }
}

// A failure is logged but not returned, so the caller's teardown carries on. The channel pointer
// is kept, because finalizeI still has to delete the channel.
void DDS_DomainParticipantLiveliness_shutdownI(DDS_DomainParticipantLiveliness *self, ZIZOWorker *worker)
{
    if (self != nullptr && self->inter_participant != nullptr &&
        !DAVEInterParticipant_shutdown(self->inter_participant, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "liveliness");
    }
}

// Belongs after shutdownI, which still uses the channel. Clearing the pointer after the delete
// makes a second finalize, or a late shutdown or enable, do nothing instead of touching a deleted
// channel.
void DDS_DomainParticipantLiveliness_finalizeI(DDS_DomainParticipantLiveliness *self, ZIZOWorker *worker)
{
    if (self != nullptr && self->inter_participant != nullptr) {
        DAVEInterParticipant_delete(self->inter_participant, worker);
        self->inter_participant = nullptr;
    }
}

// Builds the channel's property from the QoS and creates the channel with it. On failure the
// record stays zeroed with a null channel, which enable, shutdown and finalize all accept.
DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_initialize(DDS_DomainParticipantLocatorPing *self,
                                                            const DDS_DomainParticipantQos *qos,
                                                            DAVEParticipant *participant, ZIZOExclusiveArea *ea,
                                                            ZIZOWorker *worker)
{
    std::memset(self, 0, sizeof(*self));
    DAVELocatorPingProperty property;
    // The defaults go in before the translation, so that the values taken from the QoS are not
    // overwritten by them.
    DAVELocatorPingProperty_initialize(&property);
    DDS_DomainParticipantQos_to_locator_ping_property(qos, &property);
    self->channel =
            DAVELocatorPingChannel_new(participant, DAVEParticipant_getFacade(participant), ea, ea, &property, worker);
    if (self->channel == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "locator ping");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// A missing channel counts as success. There is no test here for one that is already enabled,
// unlike in the liveliness component, so a repeated call reaches the core again.
DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_enableI(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *worker)
{
    if (self->channel == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DAVELocatorPingChannel_enable(self->channel, worker) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

void DDS_DomainParticipantLocatorPing_shutdownI(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *worker)
{
    // The null tests come first, so the core is asked to shut down only a channel that exists. As
    // with liveliness, a failure is only logged and the channel remains for finalizeI.
    if (self != nullptr && self->channel != nullptr && !DAVELocatorPingChannel_shutdown(self->channel, worker, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "locator ping");
    }
}

void DDS_DomainParticipantLocatorPing_finalizeI(DDS_DomainParticipantLocatorPing *self, ZIZOWorker *worker)
{
    if (self != nullptr && self->channel != nullptr) {
        DAVELocatorPingChannel_delete(self->channel, worker);
        // The cleared pointer keeps a repeated finalize from deleting the channel twice.
        self->channel = nullptr;
    }
}

}  // extern "C"
