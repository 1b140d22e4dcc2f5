// Discovery configuration to the participant property and back.
#include "dave/qos/dave_qos_entity.h"
#include "redevadi/qos/dds_c_qos_discovery_config.h"
#include "test_support.h"

namespace {

// Converts a policy with four changed fields to the participant record and back, then compares the
// two policies. Fields the record does not carry still match, because both policies were
// initialized alike.
class QosDiscoveryConfigParticipant : public testsupport::HeapCheckedTest {};

TEST_F(QosDiscoveryConfigParticipant, RoundTrip)
{
    DDS_DiscoveryConfigQosPolicy policy {};
    DDS_DiscoveryConfigQosPolicy_initialize(&policy);
    policy.max_liveliness_loss_detection_period = {12, 500000000};
    policy.participant_liveliness_lease_duration = {45, 0};
    policy.remote_participant_purge_kind = DDS_NO_REMOTE_PARTICIPANT_PURGE;
    policy.enabled_builtin_channels = DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL;

    DAVEParticipantProperty participant {};
    DDS_DiscoveryConfigQosPolicy_to_participant_property(&policy, &participant);
    EXPECT_EQ(participant.leaseDuration.sec, 45);
    EXPECT_EQ(participant.purgeByLiveliness, 0);
    EXPECT_EQ(participant.livelinessLossDetectionPeriod.sec, 12);
    // The mask for all channels is -1, with every bit set, and passes through unchanged.
    EXPECT_EQ(participant.enabledBuiltinChannels, -1);

    DDS_DiscoveryConfigQosPolicy back {};
    DDS_DiscoveryConfigQosPolicy_initialize(&back);
    DDS_DiscoveryConfigQosPolicy_from_participant_property(&back, &participant);
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&back, &policy));

    // The purge kind is a flag in the record: no purge became 0 above, and 1 must turn back into
    // the liveliness-based kind, replacing the value from the first conversion.
    participant.purgeByLiveliness = 1;
    DDS_DiscoveryConfigQosPolicy_from_participant_property(&back, &participant);
    EXPECT_EQ(back.remote_participant_purge_kind, DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE);

    DDS_DiscoveryConfigQosPolicy_finalize(&back);
    DDS_DiscoveryConfigQosPolicy_finalize(&policy);
}

}  // namespace
