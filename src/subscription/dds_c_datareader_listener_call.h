/* Reader and subscriber listeners reached from the core's objects: the stored copies, the tables
 * the core calls, and the forwarders that hand one core status to a given reader listener (the
 * reader of the core reader marked as inside a callback of that kind while it runs). A NULL
 * listener or callback is logged and nothing is called. */
#ifndef redevadi_subscription_dds_c_datareader_listener_call_h
#define redevadi_subscription_dds_c_datareader_listener_call_h

#include "dave/reader/dave_reader.h"
#include "dave/service/dave_service.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscriber.h"

DDS_EXTERN_C_BEGIN

/* The stored listener of the reader of a core reader, and of that reader's subscriber
 * (BAD_PARAMETER, with the output untouched, when there is none). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_impl_get_datareader_listener(struct DAVEPsReader *reader,
                                                                           struct DDS_DataReaderListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_impl_get_subscriber_listener(struct DAVEPsReader *reader,
                                                                           struct DDS_SubscriberListener *listener);
/* The tables handed to the core for a reader and a subscriber with a listener. */
DDSCDllExport const struct DAVEPsListener *DDS_DataReader_get_global_presentation_listener(void);
DDSCDllExport const struct DAVEPsListener *DDS_Subscriber_get_presentation_listener(void);

DDSCDllExport void DDS_DataReaderListener_forward_onRequestedDeadlineMissed(
        const struct DDS_DataReaderListener *listener, struct DAVEPsReader *reader,
        const struct DAVERequestedDeadlineMissedStatus *status, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DataReaderListener_forward_onRequestedIncompatibleQos(
        const struct DDS_DataReaderListener *listener, struct DAVEPsReader *reader,
        const struct DAVERequestedIncompatibleQosStatus *status, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DataReaderListener_forward_onSampleRejected(const struct DDS_DataReaderListener *listener,
                                                                   struct DAVEPsReader *reader,
                                                                   const struct DAVESampleRejectedStatus *status,
                                                                   struct ZIZOWorker *worker);
DDSCDllExport void DDS_DataReaderListener_forward_onLivelinessChanged(
        const struct DDS_DataReaderListener *listener, struct DAVEPsReader *reader,
        const struct DAVEReaderLivelinessChangedStatus *status, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DataReaderListener_forward_onSampleLost(const struct DDS_DataReaderListener *listener,
                                                               struct DAVEPsReader *reader,
                                                               const struct DAVESampleLostStatus *status,
                                                               struct ZIZOWorker *worker);
DDSCDllExport void DDS_DataReaderListener_forward_onSubscriptionMatched(
        const struct DDS_DataReaderListener *listener, struct DAVEPsReader *reader,
        const struct DAVESubscriptionMatchedStatus *status, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DataReaderListener_forward_onDataAvailable(const struct DDS_DataReaderListener *listener,
                                                                  struct DAVEPsReader *reader,
                                                                  struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
