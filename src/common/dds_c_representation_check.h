/* Whether a type's allowed-representation mask admits a data-representation id, with the refusal
 * line that says why not. Shared by the representation policy and by the TypeCode size queries,
 * which cannot reach the policy module. */
#ifndef redevadi_common_dds_c_representation_check_h
#define redevadi_common_dds_c_representation_check_h

#include "redevadi/common/dds_c_data_representation_id.h"

namespace redevadi::common {

// AUTO is always admitted; XCDR, XML and XCDR2 when their bit (0x1, 0x2, 0x4) is in the mask; any
// other id never. A refusal is printed at log_level (0: not printed) under the name of the public
// check, naming the topic and the type when both are given.
DDS_Boolean isRepresentationAllowed(DDS_DataRepresentationId_t id, DDS_UnsignedLong type_mask,
                                    const char *topic_name, const char *type_name, DDS_Long log_level);

}  // namespace redevadi::common

#endif
