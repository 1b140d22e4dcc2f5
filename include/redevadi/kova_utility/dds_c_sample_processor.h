/* The sample processor and the reader status-condition handler.
 *
 * A DDS_SampleProcessor hands the samples of data readers to application handlers from the
 * threads of an asynchronous wait set (dds_c_async_waitset.h), without a wait loop and without
 * listeners. Each attached reader gets a read condition that selects every sample; when it
 * triggers, a pool thread takes the available samples as one loan and hands them out one per
 * dispatch, so several pool threads may run the handler at once, also for samples of one reader;
 * the thread that finishes the last sample of a loan returns it. Attaching and detaching are
 * requests of the wait set, so they never race a handler call.
 *
 * A DDS_DataReaderStatusConditionHandler is a condition handler to set on a reader's status
 * condition attached to an asynchronous wait set: it calls the reader listener's callbacks for the
 * statuses of its mask that changed, on the wait set's threads. */
#ifndef redevadi_dds_c_sample_processor_h
#define redevadi_dds_c_sample_processor_h

#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/kova_utility/dds_c_async_waitset.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscription_seq.h"

/* Called once per sample with one loaned sample (untyped) and its information; both are valid
 * only during the call. Several pool threads may call it at once. */
typedef void (*DDS_SampleHandler_OnNewSampleCallback)(void *handler_data, const void *sample,
                                                      const struct DDS_SampleInfo *sample_info);
struct DDS_SampleHandler {
    void *handler_data;
    DDS_SampleHandler_OnNewSampleCallback on_new_sample;   /* must not be NULL */
};
typedef struct DDS_SampleHandler DDS_SampleHandler;

/* Told when readers are attached and detached; every function may be NULL. The condition is the
 * reader's read condition that the processor made. */
struct DDS_SampleProcessorListener {
    void *listener_data;
    void (*on_reader_attached)(void *listener_data, DDS_Condition *condition);
    void (*on_reader_attach_repeated)(void *listener_data, DDS_Condition *condition,
                                      const struct DDS_SampleHandler *repeated_handler);
    void (*on_reader_detached)(void *listener_data, DDS_Condition *condition);
};
typedef struct DDS_SampleProcessorListener DDS_SampleProcessorListener;

struct DDS_SampleProcessorImpl;
typedef struct DDS_SampleProcessorImpl DDS_SampleProcessor;

/* Its first member is a condition handler: pass the record's address to DDS_Condition_set_handler. */
struct DDS_DataReaderStatusConditionHandlerImpl {
    struct DDS_ConditionHandler condition_handler;
    DDS_DataReader *reader;
    struct DDS_DataReaderListener listener;
    DDS_StatusMask status_mask;
};
typedef struct DDS_DataReaderStatusConditionHandlerImpl DDS_DataReaderStatusConditionHandler;

DDS_EXTERN_C_BEGIN

/* A processor on an asynchronous wait set of its own, made from the property and started; NULL
 * (logged) for a NULL property or when the wait set cannot be made or started. */
DDSCDllExport DDS_SampleProcessor *DDS_SampleProcessor_new(const struct DDS_AsyncWaitSetProperty_t *aws_property);
/* A processor on the application's wait set, which it never starts, stops or deletes. */
DDSCDllExport DDS_SampleProcessor *DDS_SampleProcessor_new_with_aws(DDS_AsyncWaitSet *aws);
/* Either form, with an optional listener; a given wait set wins over the property. */
DDSCDllExport DDS_SampleProcessor *DDS_SampleProcessor_new_with_params(const struct DDS_AsyncWaitSetProperty_t *aws_property,
                                                                      DDS_AsyncWaitSet *aws,
                                                                      const struct DDS_SampleProcessorListener *listener);
/* Detaches every reader (and stops and deletes its own wait set) and frees the processor. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessor_delete(DDS_SampleProcessor *self);

/* Attaching an attached reader keeps its first handler (the listener is told). From a handler
 * running on the processor's own wait set the call cannot wait for its request and is refused
 * with PRECONDITION_NOT_MET. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessor_attach_reader(DDS_SampleProcessor *self, DDS_DataReader *reader,
                                                                const struct DDS_SampleHandler *sample_handler);
/* OK also for a reader that is not attached. From a handler of the processor's own wait set the
 * detach is queued and runs once the handler has returned; the call then gives
 * PRECONDITION_NOT_MET (it could not wait). */
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessor_detach_reader(DDS_SampleProcessor *self, DDS_DataReader *reader);
/* PRECONDITION_NOT_MET when the reader is not attached. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessor_lookup_sample_handler(DDS_SampleProcessor *self,
                                                                        struct DDS_SampleHandler *handler_out,
                                                                        DDS_DataReader *reader);
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessor_get_datareaders(DDS_SampleProcessor *self,
                                                                  struct DDS_DataReaderSeq *attached_readers);
DDSCDllExport DDS_AsyncWaitSet *DDS_SampleProcessor_get_aws(DDS_SampleProcessor *self);
/* The handler of the reader whose processor read condition this is; PRECONDITION_NOT_MET for any
 * other condition. */
DDSCDllExport DDS_ReturnCode_t DDS_SampleProcessor_get_sample_handler_from_conditionI(
        struct DDS_SampleHandler *handler_out, DDS_Condition *condition);

/* NULL (logged) for a NULL reader or listener, an empty mask, or a mask with a status the listener
 * has no callback for. */
DDSCDllExport DDS_DataReaderStatusConditionHandler *DDS_DataReaderStatusConditionHandler_new(
        DDS_DataReader *reader, const struct DDS_DataReaderListener *listener, DDS_StatusMask status_mask);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderStatusConditionHandler_delete(DDS_DataReaderStatusConditionHandler *self);
/* The condition handler: dispatches the statuses of the mask that changed. */
DDSCDllExport void DDS_DataReaderStatusConditionHandler_onConditionTriggered(void *handler_data,
                                                                            DDS_Condition *condition);
/* Gets each status of the mask from the reader and calls its callback, in a fixed order: deadline
 * missed, incompatible QoS, sample lost, sample rejected, data available, liveliness changed,
 * subscription matched. Stops at the first status that cannot be got and returns its code. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderStatusConditionHandler_dispatch(DDS_StatusMask status_mask,
                                                                            DDS_DataReader *reader,
                                                                            const struct DDS_DataReaderListener *listener);

DDS_EXTERN_C_END

#endif
