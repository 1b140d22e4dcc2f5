/* The operations through which the participant's transport configurator and the builtin
 * transports' property records reach transport and discovery plug-in support
 * (domain/dds_c_domain_participant_plugin_support.h), installed when the library loads. */
#include "domain/dds_c_domain_participant_plugin_support.h"

#include "plugins/kova_discovery_support_impl.h"
#include "redevadi/plugins/kova_discovery_support.h"
#include "redevadi/plugins/kova_transport_support.h"

namespace {

// Adapts the transport and discovery support functions to the signatures of one operations table,
// which a static initializer hands to the participant code. Discovery plug-ins cross that boundary
// as void pointers with an endpoint flag, and the flag alone decides which concrete type they are
// cast back to. The same flag value must therefore accompany a plug-in from creation through
// registration to deletion. Transport registration reduces the returned handle to a boolean, true
// when its participant is non-null.
DDS_Boolean registerTransport(DDS_DomainParticipant *participant, VOXNetioPlugin *plugin, const DDS_StringSeq *aliases,
                              const KOVA_Transport_Address_t *address)
{
    const KOVA_Transport_Handle_t handle = KOVA_Transport_Support_register_transport(participant, plugin, aliases, address);
    return handle.participant != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The creator arrives as an untyped pointer, so nothing checks it against the flag; the caller
// must pair an endpoint creator with true and a participant creator with false.
void *createDiscoveryPlugin(void *create, DDS_Boolean endpoint, const DDS_PropertyQosPolicy *settings)
{
    return endpoint ? static_cast<void *>(reinterpret_cast<KOVA_Discovery_EndpointPluginCreateFunction>(create)(settings))
                    : static_cast<void *>(
                              reinterpret_cast<KOVA_Discovery_ParticipantPluginCreateFunction>(create)(settings));
}

DDS_ReturnCode_t registerDiscoveryPlugin(DDS_DomainParticipant *participant, void *plugin, DDS_Boolean endpoint)
{
    return endpoint ? KOVA_Discovery_Support_register_endpoint_plugin(participant,
                                                                      static_cast<KOVA_Discovery_EndpointPlugin *>(plugin))
                    : KOVA_Discovery_Support_register_participant_plugin(
                              participant, static_cast<KOVA_Discovery_ParticipantPlugin *>(plugin));
}

// False means the plug-in has no delete function and was left as it was; true means its own
// function was called, after which the pointer must not be used.
DDS_Boolean deleteDiscoveryPlugin(void *plugin, DDS_Boolean endpoint)
{
    if (endpoint) {
        auto *p = static_cast<KOVA_Discovery_EndpointPlugin *>(plugin);
        if (p->delete_plugin == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        p->delete_plugin(p);
        return DDS_BOOLEAN_TRUE;
    }
    auto *p = static_cast<KOVA_Discovery_ParticipantPlugin *>(plugin);
    if (p->delete_plugin == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    p->delete_plugin(p);
    return DDS_BOOLEAN_TRUE;
}

// Entries are matched by position, so their order must follow the member order of the struct.
const DDS_DomainParticipantPluginSupport kPluginSupport = {
        KOVA_Transport_UDPv4_create,
        KOVA_Transport_UDPv4_WAN_create,
        KOVA_Transport_UDPv6_create,
        KOVA_Transport_Shmem_create,
        registerTransport,
        createDiscoveryPlugin,
        registerDiscoveryPlugin,
        KOVA_Discovery_Support_unregister_pluginI,
        deleteDiscoveryPlugin,
        KOVA_Transport_Support_parse_interface_list,
        KOVA_Transport_Property_finalize_interface_list,
        KOVA_Transport_CommPortsHelper_parseJson,
};

/* Installed when the library loads, before any participant can be made. */
[[maybe_unused]] const bool g_pluginSupportInstalled = [] {
    DDS_DomainParticipant_set_plugin_supportI(&kPluginSupport);
    return true;
}();

}  // namespace
