/* Write parameters and the records that travel with them: sample identities, cookies,
 * acknowledgment response data, acknowledgment information and coherent-set information. */
#ifndef redevadi_dds_c_write_params_h
#define redevadi_dds_c_write_params_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_primitive_sequences.h"

struct DAVEOctetSequence;
struct DAVEWriteParams;
struct DAVESampleInfo;
struct DDS_SampleInfo;

/* Writer GUID and the sample's sequence number within that writer. */
struct DDS_SampleIdentity_t {
    struct DDS_GUID_t writer_guid;
    struct DDS_SequenceNumber_t sequence_number;
};
typedef struct DDS_SampleIdentity_t DDS_SampleIdentity_t;

#define DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER {DDS_GUID_ZERO_INITIALIZER, DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER}

/* Opaque octets that follow a sample from the write to the writer's callbacks. */
struct DDS_Cookie_t {
    struct DDS_OctetSeq value;
};
typedef struct DDS_Cookie_t DDS_Cookie_t;

/* Octets a reader returns with an application acknowledgment. */
struct DDS_AckResponseData_t {
    struct DDS_OctetSeq value;
};
typedef struct DDS_AckResponseData_t DDS_AckResponseData_t;

/* What a writer learns about one application acknowledgment. */
struct DDS_AcknowledgmentInfo {
    struct DDS_InstanceHandle_t subscription_handle;
    struct DDS_SampleIdentity_t sample_identity;
    struct DDS_Cookie_t cookie;
    DDS_Boolean valid_response_data;
    struct DDS_AckResponseData_t response_data;
};
typedef struct DDS_AcknowledgmentInfo DDS_AcknowledgmentInfo;

/* Coherent-set information of a sample; only copied and compared here. */
struct DDS_CoherentSetInfo {
    struct DDS_GUID_t guid;
    struct DDS_SequenceNumber_t coherent_set_sequence_number;
    struct DDS_SequenceNumber_t group_coherent_set_sequence_number;
    DDS_UnsignedLong incomplete_coherent_set;
};
typedef struct DDS_CoherentSetInfo DDS_CoherentSetInfo;

/* Parameters of one write. */
struct DDS_WriteParams_t {
    DDS_Boolean replace_auto;                       /* after the write, identity := the one used */
    struct DDS_SampleIdentity_t identity;           /* DDS_AUTO_SAMPLE_IDENTITY: the core chooses */
    struct DDS_SampleIdentity_t related_sample_identity;
    struct DDS_Time_t source_timestamp;             /* negative sec: none given */
    struct DDS_Cookie_t cookie;
    struct DDS_InstanceHandle_t handle;             /* isValid 0: none given */
    DDS_Long priority;
    DDS_Boolean flush_on_write;
    DDS_Long flag;                                  /* only bits 0 to 15 may be set */
    struct DDS_GUID_t source_guid;
    struct DDS_GUID_t related_source_guid;
    struct DDS_GUID_t related_reader_guid;
    struct DDS_GUID_t topic_query_guid;
    DDS_UnsignedLong opaque_words[2];
};
typedef struct DDS_WriteParams_t DDS_WriteParams_t;

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_SampleIdentity_t DDS_AUTO_SAMPLE_IDENTITY;
extern DDSCDllVariable const struct DDS_SampleIdentity_t DDS_UNKNOWN_SAMPLE_IDENTITY;
extern DDSCDllVariable const struct DDS_CoherentSetInfo DDS_COHERENTSETINFO_DEFAULT;
extern DDSCDllVariable const struct DDS_WriteParams_t DDS_WRITEPARAMS_DEFAULT;

DDSCDllExport void DDS_SampleIdentity_t_initialize(struct DDS_SampleIdentity_t *self);
DDSCDllExport void DDS_SampleIdentity_t_finalize(struct DDS_SampleIdentity_t *self);
DDSCDllExport struct DDS_SampleIdentity_t *DDS_SampleIdentity_t_copy(struct DDS_SampleIdentity_t *self,
                                                                     const struct DDS_SampleIdentity_t *src);
DDSCDllExport DDS_Boolean DDS_SampleIdentity_equals(const struct DDS_SampleIdentity_t *left,
                                                    const struct DDS_SampleIdentity_t *right);

DDSCDllExport void DDS_Cookie_t_initialize(struct DDS_Cookie_t *self);
/* Frees an owned buffer; a cookie that holds a loan is left as it is. */
DDSCDllExport void DDS_Cookie_t_finalize(struct DDS_Cookie_t *self);
DDSCDllExport struct DDS_Cookie_t *DDS_Cookie_t_copy(struct DDS_Cookie_t *self, const struct DDS_Cookie_t *src);
DDSCDllExport DDS_Boolean DDS_Cookie_equals(const struct DDS_Cookie_t *left, const struct DDS_Cookie_t *right);
/* The application pointer stored by DDS_Cookie_from_pointer; NULL when the cookie holds fewer
 * than eight octets. */
DDSCDllExport void *DDS_Cookie_to_pointer(struct DDS_Cookie_t *self);
/* Stores the pointer value as eight octets in the machine's byte order. */
DDSCDllExport DDS_Boolean DDS_Cookie_from_pointer(struct DDS_Cookie_t *self, const void *pointer);
/* Shows the core the cookie's own octets (no copy). */
DDSCDllExport void DDS_Cookie_to_presentation_qos_policy(struct DDS_Cookie_t *self, struct DAVEOctetSequence *dst);
/* The cookie lends the core's octets. */
DDSCDllExport DDS_ReturnCode_t DDS_Cookie_from_presentation_qos_policy(struct DDS_Cookie_t *self,
                                                                       const struct DAVEOctetSequence *src);
DDSCDllExport DDS_Boolean DDS_Cookie_initialize_ex(struct DDS_Cookie_t *self, DDS_Boolean allocate_pointers,
                                                   DDS_Boolean allocate_memory);
DDSCDllExport void DDS_Cookie_finalize_ex(struct DDS_Cookie_t *self, DDS_Boolean delete_pointers);

DDS_SEQUENCE(DDS_CookieSeq, DDS_Cookie_t)

DDSCDllExport void DDS_AckResponseData_t_initialize(struct DDS_AckResponseData_t *self);
/* Frees the buffer; a response that holds a loan is refused with a message. */
DDSCDllExport void DDS_AckResponseData_t_finalize(struct DDS_AckResponseData_t *self);
DDSCDllExport struct DDS_AckResponseData_t *DDS_AckResponseData_t_copy(struct DDS_AckResponseData_t *self,
                                                                       const struct DDS_AckResponseData_t *src);
DDSCDllExport DDS_Boolean DDS_AckResponseData_equals(const struct DDS_AckResponseData_t *left,
                                                     const struct DDS_AckResponseData_t *right);
DDSCDllExport void DDS_AckResponseData_to_presentation_qos_policy(struct DDS_AckResponseData_t *self,
                                                                  struct DAVEOctetSequence *dst);
DDSCDllExport DDS_ReturnCode_t DDS_AckResponseData_from_presentation_qos_policy(
        struct DDS_AckResponseData_t *self, const struct DAVEOctetSequence *src);

DDSCDllExport void DDS_AcknowledgmentInfo_initialize(struct DDS_AcknowledgmentInfo *self);
DDSCDllExport void DDS_AcknowledgmentInfo_finalize(struct DDS_AcknowledgmentInfo *self);
DDSCDllExport struct DDS_AcknowledgmentInfo *DDS_AcknowledgmentInfo_copy(struct DDS_AcknowledgmentInfo *self,
                                                                         const struct DDS_AcknowledgmentInfo *src);
DDSCDllExport DDS_Boolean DDS_AcknowledgmentInfo_equals(const struct DDS_AcknowledgmentInfo *left,
                                                        const struct DDS_AcknowledgmentInfo *right);

DDSCDllExport struct DDS_CoherentSetInfo *DDS_CoherentSetInfo_copy(struct DDS_CoherentSetInfo *self,
                                                                   const struct DDS_CoherentSetInfo *src);
DDSCDllExport DDS_Boolean DDS_CoherentSetInfo_equals(const struct DDS_CoherentSetInfo *left,
                                                     const struct DDS_CoherentSetInfo *right);

/* Overwrites the record with the default (an owned cookie it held is not freed: use reset). */
DDSCDllExport void DDS_WriteParams_t_initialize(struct DDS_WriteParams_t *self);
DDSCDllExport void DDS_WriteParams_t_finalize(struct DDS_WriteParams_t *self);
DDSCDllExport void DDS_WriteParams_reset(struct DDS_WriteParams_t *self);
DDSCDllExport struct DDS_WriteParams_t *DDS_WriteParams_t_copy(struct DDS_WriteParams_t *self,
                                                               const struct DDS_WriteParams_t *src);
DDSCDllExport DDS_Boolean DDS_WriteParams_equals(const struct DDS_WriteParams_t *left,
                                                 const struct DDS_WriteParams_t *right);
/* The checks a writer makes before it writes with parameters; the first failing one logs. */
DDSCDllExport DDS_Boolean DDS_WriteParams_is_consistent(const struct DDS_WriteParams_t *self,
                                                        DDS_Boolean writer_is_xcdr2,
                                                        DDS_Long writer_data_protection_kind);
/* Fills the core's parameters; time and cookie storage are the caller's, and the core is shown the
 * record's own handle and cookie octets, so the record must outlive the write. */
DDSCDllExport void DDS_WriteParams_to_presentation_params(struct DDS_WriteParams_t *self,
                                                          struct DAVEWriteParams *dst,
                                                          struct VOXNtpTime *time_storage,
                                                          struct DAVEOctetSequence *cookie_storage);
/* With replace_auto, identity := the identity the core used. */
DDSCDllExport void DDS_WriteParams_resolve_auto(struct DDS_WriteParams_t *self, const struct DAVEWriteParams *src);
/* Takes over what a received sample carries: both identities, the source time stamp, the instance
 * handle, the flag, the four GUIDs and the opaque words. replace_auto, cookie, priority and
 * flush_on_write keep their values. */
DDSCDllExport void DDS_WriteParams_from_sample_info(struct DDS_WriteParams_t *self, const struct DDS_SampleInfo *info);
/* Builds the core's sample information of a sample written with these parameters: the default,
 * then the identity (also as the publication GUID and sequence number), the related identity, the
 * time stamp (invalid when none is given), the handle, the flag, the four GUIDs and the opaque
 * words. */
DDSCDllExport void DDS_WriteParams_to_pres_sample_info(const struct DDS_WriteParams_t *self,
                                                       struct DAVESampleInfo *dst);

DDS_EXTERN_C_END

#endif
