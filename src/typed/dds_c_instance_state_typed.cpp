/* Type support, typed reader and typed writer of the instance-state response type. */
#include "redevadi/typed/dds_c_instance_state_typed.h"

#include "common/dds_log.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

// Expands shared macros into the C functions for one response type, with no logic of its own. The
// reader forms paste in the sequence-operations struct that DDS_TYPED_READER_DEFINE creates, so
// they must come after its expansion. The consistency check reports true for any sample.
DDS_TYPED_RECORD_SUPPORT_DEFINE(DDS_InstanceStateDataResponse)
DDS_TYPED_GENERATED_SUPPORT_FORMS_DEFINE(DDS_InstanceStateDataResponse)
DDS_TYPED_READER_DEFINE_FORMS(DDS_InstanceStateDataResponseDataReader, DDS_InstanceStateDataResponseSeq,
                              DDS_InstanceStateDataResponse)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_InstanceStateDataResponseDataReader,
                                    DDS_InstanceStateDataResponse)
