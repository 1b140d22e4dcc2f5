/* Readers and writers of dynamic types, and the sequence their samples are read into.
 *
 * A DDS_DynamicDataWriter or DDS_DynamicDataReader is the DDS_DataWriter or DDS_DataReader itself,
 * seen through a typed name: `narrow` checks that the endpoint's topic carries a type registered
 * through a dynamic-data type support and returns the same pointer. Samples are DDS_DynamicData
 * handles. A read into a DDS_DynamicDataSeq of maximum 0 that owns no buffer lends the sequence the
 * reader's own samples until return_loan; otherwise the samples are copied into the sequence's
 * elements, each of which then takes the reader's type. */
#ifndef redevadi_dyntype_dds_c_dynamic_data_reader_writer_h
#define redevadi_dyntype_dds_c_dynamic_data_reader_writer_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/typed/dds_c_typed_reader.h"

DDS_EXTERN_C_BEGIN

/* Elements are handle records: an element of a buffer the sequence allocates is a handle without
 * type until a copy fills it; copies are deep; finalize ends every element's sample. `get`
 * returns the handle record, which shares the element's values. */
DDS_SEQUENCE(DDS_DynamicDataSeq, DDS_DynamicData)

/* ---- Reader ------------------------------------------------------------------------------------ */

DDS_TYPED_READER_DECLARE(DDS_DynamicDataReader, DDS_DynamicDataSeq, DDS_DynamicData *, DDS_DynamicData *,
                         const DDS_DynamicData *)
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataReader_read_instance_w_condition(
        DDS_DynamicDataReader *self, struct DDS_DynamicDataSeq *received_data, struct DDS_SampleInfoSeq *info_seq,
        DDS_Long max_samples, const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataReader_take_instance_w_condition(
        DDS_DynamicDataReader *self, struct DDS_DynamicDataSeq *received_data, struct DDS_SampleInfoSeq *info_seq,
        DDS_Long max_samples, const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataReader_read_next_instance_w_condition(
        DDS_DynamicDataReader *self, struct DDS_DynamicDataSeq *received_data, struct DDS_SampleInfoSeq *info_seq,
        DDS_Long max_samples, const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataReader_take_next_instance_w_condition(
        DDS_DynamicDataReader *self, struct DDS_DynamicDataSeq *received_data, struct DDS_SampleInfoSeq *info_seq,
        DDS_Long max_samples, const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition);
/* Samples of this reader are always whole: sets *is_consistent (when given) to TRUE; OK. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataReader_is_data_consistent(DDS_DynamicDataReader *self,
                                                                       DDS_Boolean *is_consistent,
                                                                       const DDS_DynamicData *sample,
                                                                       const struct DDS_SampleInfo *sample_info);
/* A new sample of the type registered under the reader's topic's type name, with that property;
 * NULL (logged) when the reader, its topic, participant or type cannot be had. Free it with
 * DDS_DynamicDataReader_delete_data or DDS_DynamicData_delete. */
DDSCDllExport DDS_DynamicData *DDS_DynamicDataReader_create_data_w_property(
        DDS_DynamicDataReader *self, const struct DDS_DynamicDataProperty_t *property);
/* Deletes the sample: FALSE (nothing deleted) for a NULL reader or sample. */
DDSCDllExport DDS_Boolean DDS_DynamicDataReader_delete_data(DDS_DynamicDataReader *self, DDS_DynamicData *sample);

/* ---- Writer ------------------------------------------------------------------------------------ */

typedef DDS_DataWriter DDS_DynamicDataWriter;
/* NULL (logged) for a NULL writer or one whose topic has a type that is not dynamic. */
DDSCDllExport DDS_DynamicDataWriter *DDS_DynamicDataWriter_narrow(DDS_DataWriter *writer);
DDSCDllExport DDS_DataWriter *DDS_DynamicDataWriter_as_datawriter(DDS_DynamicDataWriter *writer);
DDSCDllExport DDS_DynamicData *DDS_DynamicDataWriter_create_data_w_property(
        DDS_DynamicDataWriter *self, const struct DDS_DynamicDataProperty_t *property);
DDSCDllExport DDS_Boolean DDS_DynamicDataWriter_delete_data(DDS_DynamicDataWriter *self, DDS_DynamicData *sample);
DDSCDllExport DDS_InstanceHandle_t DDS_DynamicDataWriter_register_instance(DDS_DynamicDataWriter *self,
                                                                          const DDS_DynamicData *instance_data);
DDSCDllExport DDS_InstanceHandle_t DDS_DynamicDataWriter_register_instance_w_timestamp(
        DDS_DynamicDataWriter *self, const DDS_DynamicData *instance_data, const struct DDS_Time_t *source_timestamp);
/* The handle is also stored in params->handle. */
DDSCDllExport DDS_InstanceHandle_t DDS_DynamicDataWriter_register_instance_w_params(
        DDS_DynamicDataWriter *self, const DDS_DynamicData *instance_data, struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_unregister_instance(DDS_DynamicDataWriter *self,
                                                                        const DDS_DynamicData *instance_data,
                                                                        const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_unregister_instance_w_timestamp(
        DDS_DynamicDataWriter *self, const DDS_DynamicData *instance_data, const DDS_InstanceHandle_t *handle,
        const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_unregister_instance_w_params(
        DDS_DynamicDataWriter *self, const DDS_DynamicData *instance_data, struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_write(DDS_DynamicDataWriter *self,
                                                          const DDS_DynamicData *instance_data,
                                                          const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_write_w_timestamp(DDS_DynamicDataWriter *self,
                                                                      const DDS_DynamicData *instance_data,
                                                                      const DDS_InstanceHandle_t *handle,
                                                                      const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_write_w_params(DDS_DynamicDataWriter *self,
                                                                   const DDS_DynamicData *instance_data,
                                                                   struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_dispose(DDS_DynamicDataWriter *self,
                                                            const DDS_DynamicData *instance_data,
                                                            const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_dispose_w_timestamp(DDS_DynamicDataWriter *self,
                                                                        const DDS_DynamicData *instance_data,
                                                                        const DDS_InstanceHandle_t *handle,
                                                                        const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_dispose_w_params(DDS_DynamicDataWriter *self,
                                                                     const DDS_DynamicData *instance_data,
                                                                     struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataWriter_get_key_value(DDS_DynamicDataWriter *self,
                                                                  DDS_DynamicData *key_holder,
                                                                  const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_InstanceHandle_t DDS_DynamicDataWriter_lookup_instance(DDS_DynamicDataWriter *self,
                                                                        const DDS_DynamicData *key_holder);

DDS_EXTERN_C_END

#endif
