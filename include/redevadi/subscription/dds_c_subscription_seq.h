/* Lists of subscription entities. A sequence holds pointers to entities owned elsewhere (a
 * participant owns its subscribers, a subscriber its readers, a reader its conditions and topic
 * queries): copying and finalizing move pointers only and never touch the entities. The list of
 * sample information is DDS_SampleInfoSeq. */
#ifndef redevadi_subscription_dds_c_subscription_seq_h
#define redevadi_subscription_dds_c_subscription_seq_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

DDS_EXTERN_C_BEGIN

typedef DDS_DataReader *DDS_DataReaderPtr;
DDS_SEQUENCE(DDS_DataReaderSeq, DDS_DataReaderPtr)
typedef DDS_Subscriber *DDS_SubscriberPtr;
DDS_SEQUENCE(DDS_SubscriberSeq, DDS_SubscriberPtr)
typedef DDS_ReadCondition *DDS_ReadConditionPtr;
DDS_SEQUENCE(DDS_ReadConditionSeq, DDS_ReadConditionPtr)
typedef DDS_TopicQuery *DDS_TopicQueryPtr;
DDS_SEQUENCE(DDS_TopicQuerySeq, DDS_TopicQueryPtr)

DDS_EXTERN_C_END

#endif
