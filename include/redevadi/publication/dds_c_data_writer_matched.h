/* What discovery matched with a writer: the data its matched readers announced, and its discovery
 * snapshot (the writer and the readers on its topic, matched and not). */
#ifndef redevadi_publication_dds_c_data_writer_matched_h
#define redevadi_publication_dds_c_data_writer_matched_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"

struct DDS_SubscriptionBuiltinTopicData;
struct DDS_ParticipantBuiltinTopicData;

DDS_EXTERN_C_BEGIN

/* What a reader matched with the writer announced, and what its participant announced:
 * BAD_PARAMETER for a handle of no matched reader. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_data(
        DDS_DataWriter *self, struct DDS_SubscriptionBuiltinTopicData *subscription_data,
        const DDS_InstanceHandle_t *subscription_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_participant_data(
        DDS_DataWriter *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
        const DDS_InstanceHandle_t *subscription_handle);

/* Whether a reader matched with the writer is active (the writer serves it until it is
 * unmatched): BAD_PARAMETER for a handle of no matched reader. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_is_matched_subscription_active(
        DDS_DataWriter *self, DDS_Boolean *is_active, const DDS_InstanceHandle_t *subscription_handle);
/* Appends the snapshot text to the file named (opened as given, for appending), or prints it
 * through the logger when file_name is NULL; an empty name is refused. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_take_discovery_snapshot(DDS_DataWriter *self, const char *file_name);
/* The snapshot text: with a NULL buffer adds its length (NUL included) to *length; otherwise
 * renders it into buffer, whose capacity is *length (OUT_OF_RESOURCES when it does not fit). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_discovery_snapshot_as_string(DDS_DataWriter *self, char *buffer,
                                                                              DDS_UnsignedLongLong *length);

DDS_EXTERN_C_END

#endif
