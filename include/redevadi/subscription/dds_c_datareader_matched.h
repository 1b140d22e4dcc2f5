/* What discovery matched with a reader: its matched publications, whether one is alive, the
 * reader's builtin-topic key and its discovery snapshot. */
#ifndef redevadi_subscription_dds_c_datareader_matched_h
#define redevadi_subscription_dds_c_datareader_matched_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"

struct DDS_BuiltinTopicKey_t;
struct DDS_PublicationBuiltinTopicData;
struct DDS_ParticipantBuiltinTopicData;

DDS_EXTERN_C_BEGIN

/* Handles of the writers matched with the reader. A sequence that owns its buffer grows; one that
 * does not is filled up to its maximum and gets OUT_OF_RESOURCES when that is too small. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_matched_publications(DDS_DataReader *self,
                                                                      struct DDS_InstanceHandleSeq *publication_handles);
/* What a writer matched with the reader announced, and what its participant announced:
 * BAD_PARAMETER for a handle of no matched writer. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_matched_publication_data(
        DDS_DataReader *self, struct DDS_PublicationBuiltinTopicData *publication_data,
        const DDS_InstanceHandle_t *publication_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_matched_publication_participant_data(
        DDS_DataReader *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
        const DDS_InstanceHandle_t *publication_handle);
/* Whether a matched writer is alive: BAD_PARAMETER for a handle of no matched writer. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_is_matched_publication_alive(
        DDS_DataReader *self, DDS_Boolean *is_alive, const DDS_InstanceHandle_t *publication_handle);
/* The reader's builtin-topic key (its GUID as four words); also before it is enabled. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_builtin_topic_key(DDS_DataReader *self,
                                                                   struct DDS_BuiltinTopicKey_t *key);
/* TRUE for the key of a reader of a keyed type. */
DDSCDllExport DDS_Boolean DDS_DataReader_is_keyed(const struct DDS_BuiltinTopicKey_t *key);
/* Appends a text snapshot of the reader and of the writers on its topic, matched and not, to the
 * file named (opened as given, for appending), or prints it through the logger when file_name is
 * NULL; an empty name is refused. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_take_discovery_snapshot(DDS_DataReader *self, const char *file_name);
/* The snapshot text: with a NULL buffer adds its length (NUL included) to *length; otherwise
 * renders it into buffer, whose capacity is *length (OUT_OF_RESOURCES when it does not fit). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_discovery_snapshot_as_string(DDS_DataReader *self, char *buffer,
                                                                              DDS_UnsignedLongLong *length);

/* How many times the reader's QoS changed since it was created (0 before the first change). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_property_change_epoch(DDS_DataReader *self,
                                                                        DDS_LongLong *property_change_epoch);

DDS_EXTERN_C_END

#endif
