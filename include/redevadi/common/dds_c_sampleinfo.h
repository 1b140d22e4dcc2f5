/* Sample information: the states, time stamps, handles, ranks and identities that come with every
 * sample a reader delivers, the state kinds and masks, and the sequence of sample information.
 *
 * DDS_SampleInfo has the layout of the core's own sample-information record: a loaning read hands
 * the core's records to the application as they are. */
#ifndef redevadi_dds_c_sampleinfo_h
#define redevadi_dds_c_sampleinfo_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

/* The state kinds are 32-bit values so that a record filled by the core can hold any word; a
 * mask is an OR of kinds. */

/* Whether the application has read the sample before. */
typedef DDS_UnsignedLong DDS_SampleStateKind;
typedef DDS_UnsignedLong DDS_SampleStateMask;
#define DDS_READ_SAMPLE_STATE     ((DDS_SampleStateKind) 1)
#define DDS_NOT_READ_SAMPLE_STATE ((DDS_SampleStateKind) 2)

/* Whether the sample is the first the application sees of its instance (or of a new generation). */
typedef DDS_UnsignedLong DDS_ViewStateKind;
typedef DDS_UnsignedLong DDS_ViewStateMask;
#define DDS_NEW_VIEW_STATE     ((DDS_ViewStateKind) 1)
#define DDS_NOT_NEW_VIEW_STATE ((DDS_ViewStateKind) 2)

/* Whether the sample's instance is alive, disposed or has no writers left. */
typedef DDS_UnsignedLong DDS_InstanceStateKind;
typedef DDS_UnsignedLong DDS_InstanceStateMask;
#define DDS_ALIVE_INSTANCE_STATE                ((DDS_InstanceStateKind) 1)
#define DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE   ((DDS_InstanceStateKind) 2)
#define DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE ((DDS_InstanceStateKind) 4)

struct DDS_SampleInfo {
    DDS_SampleStateKind sample_state;
    DDS_ViewStateKind view_state;
    DDS_InstanceStateKind instance_state;
    struct DDS_Time_t source_timestamp;          /* the time stamp the writer gave the sample */
    struct DDS_InstanceHandle_t instance_handle;
    struct DDS_InstanceHandle_t publication_handle;  /* the writer that sent the sample */
    DDS_Long disposed_generation_count;
    DDS_Long no_writers_generation_count;
    DDS_Long sample_rank;
    DDS_Long generation_rank;
    DDS_Long absolute_generation_rank;
    DDS_Boolean valid_data;                      /* FALSE for a dispose or unregister without data */
    /* Filled by the core. */
    struct DDS_Time_t reception_timestamp;
    struct DDS_SequenceNumber_t publication_sequence_number;
    struct DDS_SequenceNumber_t reception_sequence_number;
    struct DDS_GUID_t publication_guid;
    struct DDS_SequenceNumber_t reserved_sequence_number;
    /* What the writer attached to the sample. */
    struct DDS_SampleIdentity_t sample_identity;
    struct DDS_SampleIdentity_t related_sample_identity;
    DDS_UnsignedLong flag;
    struct DDS_GUID_t source_guid;
    struct DDS_GUID_t related_source_guid;
    struct DDS_GUID_t related_reader_guid;
    struct DDS_GUID_t topic_query_guid;
    /* Filled by the core. */
    DDS_UnsignedLong reserved_words[7];
    DDS_UnsignedLong reserved_word;
    /* The two opaque words of the write parameters. */
    DDS_UnsignedLong opaque_words[2];
    DDS_UnsignedLong reserved_tail[3];
};
typedef struct DDS_SampleInfo DDS_SampleInfo;

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const DDS_SampleStateMask DDS_ANY_SAMPLE_STATE;       /* 0xFFFF */
extern DDSCDllVariable const DDS_ViewStateMask DDS_ANY_VIEW_STATE;           /* 0xFFFF */
extern DDSCDllVariable const DDS_InstanceStateMask DDS_NOT_ALIVE_INSTANCE_STATE;  /* 6 */
extern DDSCDllVariable const DDS_InstanceStateMask DDS_ANY_INSTANCE_STATE;   /* 0xFFFF */

/* States 0, invalid time stamps, nil handles, unknown identities and sequence numbers, zero GUIDs
 * and words (the core word after the GUIDs is 0xFFFF). */
extern DDSCDllVariable const struct DDS_SampleInfo DDS_SAMPLEINFO_DEFAULT;

/* Copies DDS_SAMPLEINFO_DEFAULT into self; FALSE for NULL. */
DDSCDllExport DDS_Boolean DDS_SampleInfo_initialize(struct DDS_SampleInfo *self);
/* Releases what the record holds; NULL does nothing. */
DDSCDllExport void DDS_SampleInfo_finalize(struct DDS_SampleInfo *self);
/* Deep copy; FALSE when either argument is NULL (the destination is then unchanged). */
DDSCDllExport DDS_Boolean DDS_SampleInfo_copy(struct DDS_SampleInfo *self, const struct DDS_SampleInfo *source);
/* Copy the sample's identity, or the identity of the sample it relates to, into *identity. */
DDSCDllExport void DDS_SampleInfo_get_sample_identity(const struct DDS_SampleInfo *self,
                                                      struct DDS_SampleIdentity_t *identity);
DDSCDllExport void DDS_SampleInfo_get_related_sample_identity(const struct DDS_SampleInfo *self,
                                                              struct DDS_SampleIdentity_t *identity);

/* A state as the core reports it: a known kind passes unchanged, anything else (a combination of
 * kinds included) is logged and answered with the ANY mask 0xFFFF. */
DDSCDllExport DDS_SampleStateKind DDS_SampleStateKind_from_presentation_state(DDS_UnsignedLong state);
DDSCDllExport DDS_ViewStateKind DDS_ViewStateKind_from_presentation_state(DDS_UnsignedLong state);
DDSCDllExport DDS_InstanceStateKind DDS_InstanceStateKind_from_presentation_state(DDS_UnsignedLong state);

/* New slots hold DDS_SAMPLEINFO_DEFAULT. A loaning read sets the read token to (the reader, the
 * core's array of sample pointers) and lends the core's records as a discontiguous buffer. */
DDS_SEQUENCE(DDS_SampleInfoSeq, DDS_SampleInfo)

DDS_EXTERN_C_END

#endif
