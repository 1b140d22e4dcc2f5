/* The listener of a subscriber's internal instance-state readers (DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL)
 * and its batch steps: copying received responses into the subscriber's user instance-state reader
 * and handing them to the core, which applies them to the readers they name. */
#ifndef redevadi_subscription_dds_c_instance_state_listener_h
#define redevadi_subscription_dds_c_instance_state_listener_h

#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/subscription/dds_c_datareader.h"

DDS_EXTERN_C_BEGIN

/* Copies one batch (samples and their infos, of equal length) into the user instance-state reader
 * of the reader's subscriber, each under the queue of the writer that sent it; TRUE when the
 * subscriber has no such reader. A failing sample stops the copy of the rest. */
DDSCDllExport DDS_Boolean DDS_InstanceStateListener_addSamplesToUserReader(
        DDS_DataReader *reader, struct DDS_InstanceStateDataResponseSeq *samples, struct DDS_SampleInfoSeq *infos);
/* Hands every response of the batch that carries data to the core; FALSE when any failed. */
DDSCDllExport DDS_Boolean DDS_InstanceStateListener_dispatchInstanceStateResponses(
        DDS_DomainParticipant *participant, struct DDS_InstanceStateDataResponseSeq *samples,
        struct DDS_SampleInfoSeq *infos);
DDSCDllExport void DDS_InstanceStateListener_onDataAvailable(void *listener_data, DDS_DataReader *reader);
/* A writer that stops matching loses its queue in the user instance-state reader. */
DDSCDllExport void DDS_InstanceStateListener_onSubscriptionMatched(void *listener_data, DDS_DataReader *reader,
                                                                   const struct DDS_SubscriptionMatchedStatus *status);
DDSCDllExport void DDS_InstanceStateListener_onRequestedDeadlineMissed(
        void *listener_data, DDS_DataReader *reader, const struct DDS_RequestedDeadlineMissedStatus *status);
DDSCDllExport void DDS_InstanceStateListener_onRequestedIncompatibleQos(
        void *listener_data, DDS_DataReader *reader, const struct DDS_RequestedIncompatibleQosStatus *status);
DDSCDllExport void DDS_InstanceStateListener_onSampleRejected(void *listener_data, DDS_DataReader *reader,
                                                              const struct DDS_SampleRejectedStatus *status);
DDSCDllExport void DDS_InstanceStateListener_onLivelinessChanged(void *listener_data, DDS_DataReader *reader,
                                                                 const struct DDS_LivelinessChangedStatus *status);
DDSCDllExport void DDS_InstanceStateListener_onSampleLost(void *listener_data, DDS_DataReader *reader,
                                                          const struct DDS_SampleLostStatus *status);

DDS_EXTERN_C_END

#endif
