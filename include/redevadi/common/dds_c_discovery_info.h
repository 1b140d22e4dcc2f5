/* One piece of discovery information for a participant or an endpoint: three words and a string
 * of octets, whose meaning belongs to the code that exchanges them. The two records are distinct
 * types with the same shape. */
#ifndef redevadi_dds_c_discovery_info_h
#define redevadi_dds_c_discovery_info_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_primitive_sequences.h"

struct DDS_Discovery_ParticipantInformation {
    DDS_Long word_1;
    DDS_Long word_2;
    DDS_Long word_3;
    struct DDS_OctetSeq data;
};
typedef struct DDS_Discovery_ParticipantInformation DDS_Discovery_ParticipantInformation;

struct DDS_Discovery_EndpointInformation {
    DDS_Long word_1;
    DDS_Long word_2;
    DDS_Long word_3;
    struct DDS_OctetSeq data;
};
typedef struct DDS_Discovery_EndpointInformation DDS_Discovery_EndpointInformation;

DDS_EXTERN_C_BEGIN

/* Three zero words and empty owned octets. The operations take valid records. */
DDSCDllExport DDS_Boolean DDS_Discovery_ParticipantInformation_initialize(
        struct DDS_Discovery_ParticipantInformation *self);
DDSCDllExport DDS_Boolean DDS_Discovery_ParticipantInformation_finalize(
        struct DDS_Discovery_ParticipantInformation *self);
/* Deep copy; FALSE when the octets could not be copied (the words are copied already). */
DDSCDllExport DDS_Boolean DDS_Discovery_ParticipantInformation_copy(
        struct DDS_Discovery_ParticipantInformation *self, const struct DDS_Discovery_ParticipantInformation *src);

DDSCDllExport DDS_Boolean DDS_Discovery_EndpointInformation_initialize(struct DDS_Discovery_EndpointInformation *self);
DDSCDllExport DDS_Boolean DDS_Discovery_EndpointInformation_finalize(struct DDS_Discovery_EndpointInformation *self);
DDSCDllExport DDS_Boolean DDS_Discovery_EndpointInformation_copy(struct DDS_Discovery_EndpointInformation *self,
                                                                 const struct DDS_Discovery_EndpointInformation *src);

DDS_SEQUENCE(DDS_Discovery_ParticipantInformationSeq, DDS_Discovery_ParticipantInformation)
DDS_SEQUENCE(DDS_Discovery_EndpointInformationSeq, DDS_Discovery_EndpointInformation)

DDS_EXTERN_C_END

#endif
