// Discovery configuration to and from the participant property: the liveliness of remote
// participants and the enabled builtin channels. Kept apart from the other conversions because
// the core's participant property is seen here through its leading names-and-liveliness view.
#include "redevadi/qos/dds_c_qos_discovery_config.h"

#include "dave/qos/dave_qos_entity.h"
#include "qos/qos_policy_impl.hpp"

using namespace redevadi::qos;

void DDS_DiscoveryConfigQosPolicy_to_participant_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                          struct DAVEParticipantProperty *property)
{
    property->leaseDuration = toNtp(self->participant_liveliness_lease_duration);
    property->purgeByLiveliness =
            self->remote_participant_purge_kind == DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE ? 1 : 0;
    property->livelinessLossDetectionPeriod = toNtp(self->max_liveliness_loss_detection_period);
    property->enabledBuiltinChannels = self->enabled_builtin_channels;
}

void DDS_DiscoveryConfigQosPolicy_from_participant_property(struct DDS_DiscoveryConfigQosPolicy *self,
                                                            const struct DAVEParticipantProperty *property)
{
    self->participant_liveliness_lease_duration = fromNtp(property->leaseDuration);
    self->remote_participant_purge_kind = property->purgeByLiveliness == 0 ? DDS_NO_REMOTE_PARTICIPANT_PURGE
                                                                            : DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE;
    self->max_liveliness_loss_detection_period = fromNtp(property->livelinessLossDetectionPeriod);
    self->enabled_builtin_channels = property->enabledBuiltinChannels;
}
