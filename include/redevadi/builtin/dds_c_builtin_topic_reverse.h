/* The builtin-topic records turned back into the core's discovery records (what a discovery
 * plug-in asserts). The destination's parameter record must be initialized; after success release
 * what was copied into it with the matching _free_allocated_buffers (a failed publication or
 * subscription transform has released it already; releasing again is harmless). */
#ifndef redevadi_dds_c_builtin_topic_reverse_h
#define redevadi_dds_c_builtin_topic_reverse_h

#include "redevadi/builtin/dds_c_builtin_topic_data.h"

struct DISCBuiltinTopicParticipantData;

DDS_EXTERN_C_BEGIN

/* The sample is only read. The participant record's parameter comes from the core's initializer;
 * a publication or subscription record is a DISCBuiltinTopicPublicationData or
 * DISCBuiltinTopicSubscriptionData whose parameter was initialized with
 * DAVEEndpointParameter_initialize. */
DDSCDllExport DDS_Boolean DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(
        const struct DDS_ParticipantBuiltinTopicData *sample, struct DISCBuiltinTopicParticipantData *record);
DDSCDllExport void DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(
        struct DISCBuiltinTopicParticipantData *record);
DDSCDllExport DDS_Boolean DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(
        const struct DDS_PublicationBuiltinTopicData *sample, void *record);
DDSCDllExport void DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(void *record);
DDSCDllExport DDS_Boolean DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(
        const struct DDS_SubscriptionBuiltinTopicData *sample, void *record);
DDSCDllExport void DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(void *record);

DDS_EXTERN_C_END

#endif
