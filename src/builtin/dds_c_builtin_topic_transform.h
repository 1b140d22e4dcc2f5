/* The transforms that turn the core's records of discovered entities into builtin-topic samples
 * (registered with DAVEParticipant_registerBuiltinTopic, one per builtin-topic kind). Each fills a
 * sample made by the builtin reader's type support; FALSE when the record is missing or a member
 * does not fit the sample (logged). The topic transform takes a DISCBuiltinTopicTopicData. */
#ifndef redevadi_src_builtin_dds_c_builtin_topic_transform_h
#define redevadi_src_builtin_dds_c_builtin_topic_transform_h

#include "dave/discovery/dave_discovery_data.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"

DDS_EXTERN_C_BEGIN

DDSCDllExport VOXBoolean DDS_ParticipantBuiltinTopicDataTransform(void *sample, const void *record, void *pool);
DDSCDllExport VOXBoolean DDS_PublicationBuiltinTopicDataTransform(void *sample, const void *record, void *pool);
DDSCDllExport VOXBoolean DDS_SubscriptionBuiltinTopicDataTransform(void *sample, const void *record, void *pool);
DDSCDllExport VOXBoolean DDS_TopicBuiltinTopicDataTransform(void *sample, const void *record, void *pool);

DDS_EXTERN_C_END

#endif
