// Tables the discovery configuration's record operations share with its XML save.
#ifndef redevadi_infrastructure_dds_c_qos_discovery_config_impl_hpp
#define redevadi_infrastructure_dds_c_qos_discovery_config_impl_hpp

#include "redevadi/qos/dds_c_qos_discovery_config.h"
#include "qos/qos_policy_impl.hpp"

namespace redevadi::qos {
extern const EnumText kPurgeKinds[2];
extern const EnumText kReliabilityKinds[2];
extern const Member kFragmentationMembers[6];
}  // namespace redevadi::qos

#endif
