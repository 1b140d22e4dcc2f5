/* Type support, typed reader and typed writer of the virtual-subscription type. */
#include "redevadi/typed/dds_c_virtual_subscription_typed.h"

#include "common/dds_log.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

// Instantiates the type support and the data reader of DDS_VirtualSubscriptionBuiltinTopicData
// from shared macros and holds no logic of its own. The reader calls must name the same reader and
// record type, and the forms call also takes the matching sequence type.
DDS_TYPED_RECORD_SUPPORT_DEFINE(DDS_VirtualSubscriptionBuiltinTopicData)
DDS_TYPED_GENERATED_SUPPORT_FORMS_DEFINE(DDS_VirtualSubscriptionBuiltinTopicData)
DDS_TYPED_READER_DEFINE_FORMS(DDS_VirtualSubscriptionBuiltinTopicDataDataReader,
                              DDS_VirtualSubscriptionBuiltinTopicDataSeq, DDS_VirtualSubscriptionBuiltinTopicData)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_VirtualSubscriptionBuiltinTopicDataDataReader,
                                    DDS_VirtualSubscriptionBuiltinTopicData)
