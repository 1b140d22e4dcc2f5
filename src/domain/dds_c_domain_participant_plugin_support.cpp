/* Plug-in support's operations as the participant reaches them (dds_c_domain_participant_plugin_support.h). */
#include "domain/dds_c_domain_participant_plugin_support.h"

#include <atomic>

namespace {

std::atomic<const DDS_DomainParticipantPluginSupport *> g_pluginSupport {nullptr};

}  // namespace

extern "C" {

void DDS_DomainParticipant_set_plugin_supportI(const DDS_DomainParticipantPluginSupport *support)
{
    g_pluginSupport.store(support, std::memory_order_release);
}

const DDS_DomainParticipantPluginSupport *DDS_DomainParticipant_get_plugin_supportI(void)
{
    return g_pluginSupport.load(std::memory_order_acquire);
}

}  // extern "C"
