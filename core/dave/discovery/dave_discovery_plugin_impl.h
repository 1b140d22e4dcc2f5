/* Inside the presentation layer: the participant's discovery plug-in manager as the participant
 * and its engine listener see it (dave_discovery_plugin.h is the plug-ins' side). Every event
 * function takes a NULL manager (no plug-in ever registered) and then does nothing. */
#ifndef daduvoriraz_dave_discovery_plugin_impl_h
#define daduvoriraz_dave_discovery_plugin_impl_h

#include "dave/discovery/dave_discovery_plugin.h"
#include "rtps/discovery/disc_data.h"

namespace vox::dave {

DISCPluginManager *newDiscoveryPluginManager(DAVEParticipant *participant);
/* The participant's manager when one was made, else NULL (dave_participant.cpp). */
DISCPluginManager *discoveryPluginsOf(DAVEParticipant *participant);
void deleteDiscoveryPluginManager(DISCPluginManager *manager);
/* Whether an endpoint plug-in is registered (the engine then keeps endpoint tables without SEDP). */
bool hasEndpointDiscoveryPlugins(const DISCPluginManager *manager);

void pluginsLocalParticipantEnabled(DISCPluginManager *manager, const disc::ParticipantData &data,
                                    ZIZOWorker *worker);
void pluginsLocalParticipantDeleted(DISCPluginManager *manager, const rtps::Guid &guid);
/* The participant announced itself with other data (participant plug-ins only: the endpoint
 * listener has no such event). */
void pluginsLocalParticipantChanged(DISCPluginManager *manager, const disc::ParticipantData &data,
                                    ZIZOWorker *worker);
void pluginsRemoteParticipantEnabled(DISCPluginManager *manager, const disc::ParticipantData &data,
                                     ZIZOWorker *worker);
void pluginsRemoteParticipantLost(DISCPluginManager *manager, const rtps::Guid &guid, bool expired);
void pluginsRemoteParticipantIgnored(DISCPluginManager *manager, const rtps::Guid &guid);
void pluginsLocalEndpointEnabled(DISCPluginManager *manager, const disc::EndpointData &data, ZIZOWorker *worker);
/* A local user writer or reader announced with other data (its policies, user data or locators). */
void pluginsLocalEndpointChanged(DISCPluginManager *manager, const disc::EndpointData &data, ZIZOWorker *worker);
void pluginsLocalEndpointDeleted(DISCPluginManager *manager, const rtps::Guid &guid);

}  // namespace vox::dave

#endif
