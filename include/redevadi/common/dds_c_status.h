/* Status kinds as a bit mask, and the conversion to and from the presentation layer's bits. */
#ifndef redevadi_dds_c_status_h
#define redevadi_dds_c_status_h

#include "redevadi/common/dds_c_basic_types.h"

/* Gives each status its own bit, so that a set of statuses is a plain OR of kinds, and converts
   such sets between this numbering and the presentation layer's. Kind and mask are the same
   unsigned type, so the compiler does not tell a single status from a set. */
typedef DDS_UnsignedLong DDS_StatusMask;
typedef DDS_UnsignedLong DDS_StatusKind;

#define DDS_STATUS_MASK_NONE ((DDS_StatusMask) 0)

/* Kinds combine with OR and are tested with AND: 0x00000200u | 0x00000400u gives 0x00000600u, on
   readers and available together. The values have gaps, as from 0x4 to 0x20, so a loop over the
   bits meets positions that have no name here. */
#define DDS_INCONSISTENT_TOPIC_STATUS                     0x00000001u
#define DDS_OFFERED_DEADLINE_MISSED_STATUS                0x00000002u
#define DDS_REQUESTED_DEADLINE_MISSED_STATUS              0x00000004u
#define DDS_OFFERED_INCOMPATIBLE_QOS_STATUS               0x00000020u
#define DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS             0x00000040u
#define DDS_SAMPLE_LOST_STATUS                            0x00000080u
#define DDS_SAMPLE_REJECTED_STATUS                        0x00000100u
#define DDS_DATA_ON_READERS_STATUS                        0x00000200u
#define DDS_DATA_AVAILABLE_STATUS                         0x00000400u
#define DDS_LIVELINESS_LOST_STATUS                        0x00000800u
#define DDS_LIVELINESS_CHANGED_STATUS                     0x00001000u
#define DDS_PUBLICATION_MATCHED_STATUS                    0x00002000u
#define DDS_SUBSCRIPTION_MATCHED_STATUS                   0x00004000u
#define DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS       0x00080000u
#define DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS  0x00100000u
#define DDS_SERVICE_REQUEST_ACCEPTED_STATUS               0x00200000u
#define DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS 0x00400000u
#define DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS          0x00800000u
#define DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS          0x01000000u
#define DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS       0x02000000u
/* This is the top bit of a 32-bit word; keep masks unsigned, since a signed 32-bit variable
   holding it would compare as negative. */
#define DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS             0x80000000u

DDS_EXTERN_C_BEGIN

/* Bit-by-bit conversions; bits without a counterpart are dropped. */
DDSCDllExport DDS_UnsignedLong DDS_StatusMask_get_presentation_maskI(DDS_StatusMask mask);
DDSCDllExport DDS_StatusMask DDS_StatusMask_get_dds_maskI(DDS_UnsignedLong presentation_mask);

DDS_EXTERN_C_END

#endif
