/* Remote writer queues of a data reader.
 *
 * A remote writer queue lets local code feed a reader as if a remote writer had sent the samples:
 * the queue is named by the GUID of the writer it stands for and configured from a data writer
 * QoS (its ownership strength counts in exclusive ownership). Samples, disposes and unregisters
 * added to it pass through the reader's receive path (content filter, history and resource
 * limits, listeners) as that writer's, with the sample information built from the write
 * parameters: the source time stamp (none when its seconds are negative), the instance handle
 * (which names the instance of a dispose or unregister) and the identity's sequence number (the
 * queue numbers entries whose identity gives none above its last). Deleting a queue is, for the
 * reader's instances, what the writer leaving would be. */
#ifndef redevadi_dds_c_datareader_queue_h
#define redevadi_dds_c_datareader_queue_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/subscription/dds_c_subscription_fwd.h"

DDS_EXTERN_C_BEGIN

/* DDS_RETCODE_ERROR when the reader already holds a queue of that GUID. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_add_remote_writer_queue(DDS_DataReader *self,
                                                                      const struct DDS_GUID_t *queue_writer_guid,
                                                                      const struct DDS_DataWriterQos *datawriterQos);
/* Adds the queue unless it exists (an existing queue keeps its configuration). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_assert_remote_writer_queue(DDS_DataReader *self,
                                                                         const struct DDS_GUID_t *queue_writer_guid,
                                                                         const struct DDS_DataWriterQos *datawriterQos);
/* DDS_RETCODE_PRECONDITION_NOT_MET (not logged) for a GUID without a queue. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_delete_remote_writer_queue(DDS_DataReader *self,
                                                                         const struct DDS_GUID_t *queue_writer_guid);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_delete_all_remote_writer_queues(DDS_DataReader *self);

/* The typed readers' add operations forward here. local_data is a sample of the reader's type
 * (the reader serializes it as a writer of its type would). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(
        DDS_DataReader *self, const void *local_data, const struct DDS_GUID_t *queue_writer_guid,
        const struct DDS_WriteParams_t *write_params);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(
        DDS_DataReader *self, const struct DDS_GUID_t *queue_writer_guid, const struct DDS_WriteParams_t *write_params);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(
        DDS_DataReader *self, const struct DDS_GUID_t *queue_writer_guid, const struct DDS_WriteParams_t *write_params);

DDS_EXTERN_C_END

#endif
