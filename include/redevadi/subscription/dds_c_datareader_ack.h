/* Application acknowledgment and historical data of a data reader.
 *
 * A reliable reader whose reliability acknowledgment_kind is an application kind acknowledges
 * the samples it received to their writers on behalf of its application:
 * - APPLICATION_AUTO: a sample is acknowledged once the application read or took it and is done
 *   with it (its loan returned; at once for a read or take into the application's buffers);
 * - APPLICATION_ORDERED and APPLICATION_EXPLICIT: the application acknowledges with the
 *   operations below (any kind may use them to acknowledge early).
 * A sample that leaves the reader's history before the application saw it (replaced, expired,
 * purged) is acknowledged then, as is one the reader never kept (filtered out). A writer whose
 * acknowledgment_kind is an application kind waits in wait_for_acknowledgments until these
 * acknowledgments arrive, and reports each in its application-acknowledgment status; other
 * writers and other vendors' writers ignore them.
 *
 * Response data is checked against the reader's max_app_ack_response_length but not carried to
 * the writer: writers report acknowledgments without a response. */
#ifndef redevadi_dds_c_datareader_ack_h
#define redevadi_dds_c_datareader_ack_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/subscription/dds_c_subscription_fwd.h"

DDS_EXTERN_C_BEGIN

/* The sample named by sample_info's sample identity. PRECONDITION_NOT_MET on a reader that
 * acknowledges by protocol only; NOT_ENABLED before it is enabled. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_acknowledge_sample(DDS_DataReader *self,
                                                                 const struct DDS_SampleInfo *sample_info);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_acknowledge_sample_w_response(
        DDS_DataReader *self, const struct DDS_SampleInfo *sample_info, struct DDS_AckResponseData_t *response_data);
/* Every sample of sample_info's writer up to and including that sample. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample(DDS_DataReader *self,
                                                                            const struct DDS_SampleInfo *sample_info);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample_w_response(
        DDS_DataReader *self, const struct DDS_SampleInfo *sample_info, struct DDS_AckResponseData_t *response_data);
/* Every sample received so far, read or not. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_acknowledge_all(DDS_DataReader *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_acknowledge_all_w_response(DDS_DataReader *self,
                                                                         struct DDS_AckResponseData_t *response_data);

/* Blocks until the samples every reliable matched writer held when this reader first heard from
 * it have arrived (at once for a volatile or best-effort reader), or max_wait passes
 * (DDS_RETCODE_TIMEOUT). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_wait_for_historical_data(DDS_DataReader *self,
                                                                       const struct DDS_Duration_t *max_wait);

/* Tells the reader that it has what it will take of the writer named by publication_handle up to
 * sequence_number: with application acknowledgment, those samples are acknowledged. option must
 * be 0. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_last_publication_sequence_number(
        DDS_DataReader *self, const DDS_InstanceHandle_t *publication_handle, DDS_Long option,
        const struct DDS_SequenceNumber_t *sequence_number);

DDS_EXTERN_C_END

#endif
