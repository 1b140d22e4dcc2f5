/* What the publisher's and the participant's listener tables share with the writer's: the common
 * forwarder that turns a core writer event into the public record and calls the application's
 * callback, and the way from a core endpoint to its writer. */
#ifndef redevadi_publication_dds_c_data_writer_listener_impl_h
#define redevadi_publication_dds_c_data_writer_listener_impl_h

#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/domain/dds_c_domain_participant.h"

struct ZIZOWorker;
struct DAVEPsListener;

DDS_EXTERN_C_BEGIN

/* The writer in a core writer endpoint's user-object area (NULL for NULL). */
DDSCDllExport DDS_DataWriter *DDS_DataWriter_get_facade_from_endpointI(void *endpoint);
DDSCDllExport DDS_Publisher *DDS_DataWriter_get_publisherI(DDS_DataWriter *self);
/* Delivers core event `event` (DAVE_PS_LISTENER_*, a writer event) to the listener's callback
 * for it: converts the event data, records the running callback for the legality rule, binds the
 * worker and calls. A missing callback is logged (where the event needs one) and nothing is
 * called. */
DDSCDllExport void DDS_DataWriterListener_forwardI(int event, const struct DDS_DataWriterListener *listener,
                                                   DDS_DataWriter *writer, const void *event_data,
                                                   struct ZIZOWorker *worker);
/* The common forwarders of the writer events: each converts the core's event data of a core writer
 * endpoint into the public record, records the running callback for the legality rule, binds the
 * worker and calls the listener's callback (a missing callback is logged where the event needs
 * one). The event data is the core's status record, or: a DAVEWriterDataRequestEvent (the
 * callback's answer goes into it), a DAVEWriterDataReturnEvent, a DAVEOctetSequence cookie (sample
 * removed), a DAVEWriterDestinationUnreachableEvent, the writer's pointer value (instance
 * replaced), a DAVEAcknowledgmentInfo, a DAVEWriterHistoryOriginalWriterInfo (empty virtual
 * writer). The publisher's and the participant's listeners reach the writer events through
 * them. */
#define DDS_DATAWRITER_COMMON_FORWARDER(NAME)                                                                  \
    DDSCDllExport void DDS_DataWriterListener_forward_##NAME##I(const struct DDS_DataWriterListener *listener, \
                                                                void *endpoint, const void *event_data,       \
                                                                struct ZIZOWorker *worker);
DDS_DATAWRITER_COMMON_FORWARDER(onOfferedDeadlineMissed)
DDS_DATAWRITER_COMMON_FORWARDER(onOfferedIncompatibleQos)
DDS_DATAWRITER_COMMON_FORWARDER(onLivelinessLost)
DDS_DATAWRITER_COMMON_FORWARDER(onPublicationMatched)
DDS_DATAWRITER_COMMON_FORWARDER(onLivelinessChanged)
DDS_DATAWRITER_COMMON_FORWARDER(onPublicationReliableQueue)
DDS_DATAWRITER_COMMON_FORWARDER(onDestinationUnreachable)
DDS_DATAWRITER_COMMON_FORWARDER(onDataRequest)
DDS_DATAWRITER_COMMON_FORWARDER(onDataReturn)
DDS_DATAWRITER_COMMON_FORWARDER(onSampleRemoved)
DDS_DATAWRITER_COMMON_FORWARDER(onInstanceReplaced)
DDS_DATAWRITER_COMMON_FORWARDER(onApplicationAcknowledgment)
DDS_DATAWRITER_COMMON_FORWARDER(onOnEmptyVirtualWriter)
DDS_DATAWRITER_COMMON_FORWARDER(onServiceRequestAccepted)
#undef DDS_DATAWRITER_COMMON_FORWARDER
/* Delivers a core writer event to the participant listener's publisher part (its callback gets
 * the publisher part's listener data and the writer as an entity), as the forwarder above. */
DDSCDllExport void DDS_DataWriterListener_forward_to_participantI(int event,
                                                                  const struct DDS_DomainParticipantListener *listener,
                                                                  DDS_DataWriter *writer, const void *event_data,
                                                                  struct ZIZOWorker *worker);
/* The writer part of the participant's service table: each writer event goes to the participant
 * listener's publisher part, read by copy (no area of the participant is entered). */
DDSCDllExport const struct DAVEPsListener *DDS_DomainParticipant_get_writer_presentation_listenerI(void);
/* The table handed to the core for a writer with a listener, and its address. */
extern DDSCDllVariable const struct DAVEPsListener DDS_DataWriter_PRESENTATION_LISTENER;
DDSCDllExport const struct DAVEPsListener *DDS_DataWriter_get_presentation_listener(void);
/* The stored listener of the writer of a core writer endpoint (all NULL, BAD_PARAMETER, when the
 * endpoint has no writer). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_datawriter_listener(void *endpoint,
                                                                      struct DDS_DataWriterListener *listener);

DDS_EXTERN_C_END

#endif
