/* The sample processor's per-reader state, as the processor's sources and tests see it. */
#ifndef redevadi_kova_utility_dds_c_sample_processor_impl_h
#define redevadi_kova_utility_dds_c_sample_processor_impl_h

#include "redevadi/kova_utility/dds_c_sample_processor.h"

struct DDS_SampleProcessorReaderState;

DDS_EXTERN_C_BEGIN

/* A state for the reader with a copy of the handler: a read condition of every sample whose
 * handler is the state. NULL (logged) on failure. */
DDSCDllExport struct DDS_SampleProcessorReaderState *DDS_SampleProcessorReaderState_new(
        DDS_DataReader *reader, const struct DDS_SampleHandler *handler);
/* Removes the handler, returns a current loan, deletes the read condition and frees the state. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessorReaderState_delete(struct DDS_SampleProcessorReaderState *self);
DDSCDllExport DDS_Condition *DDS_SampleProcessorReaderState_getCondition(struct DDS_SampleProcessorReaderState *self);
/* The state whose read condition this is, NULL for any other condition. */
DDSCDllExport struct DDS_SampleProcessorReaderState *DDS_SampleProcessorReaderState_fromCondition(
        DDS_Condition *condition);
/* The read condition's handler: hands out one sample. */
DDSCDllExport void DDS_SampleProcessorReaderState_onConditionTriggered(void *handler_data, DDS_Condition *condition);

DDS_EXTERN_C_END

#endif
