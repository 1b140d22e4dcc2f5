/* Lists of subscription entities: pointer elements, copied by assignment; the entities they name
 * belong to their participant, subscriber or reader. */
#include "redevadi/subscription/dds_c_subscription_seq.h"

#include "common/sequence_impl.hpp"

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_DataReaderSeq, DDS_DataReaderPtr)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_SubscriberSeq, DDS_SubscriberPtr)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_ReadConditionSeq, DDS_ReadConditionPtr)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_TopicQuerySeq, DDS_TopicQueryPtr)
