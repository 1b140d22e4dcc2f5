/* The service-request channel of a participant: the builtin reader and writer of DDS_ServiceRequest
 * samples (topic "DAVEServiceRequest" inside the builtin groups), the listener of that reader, which
 * copies what it receives into the user-visible "DDSServiceRequest" reader and hands each request to
 * the participant's request dispatcher, and the dispatcher, which sends monitoring-library commands
 * to the monitoring hook and every other request to the core (topic queries, instance state).
 *
 * The channel's entities are made when the participant first needs them: when a topic query is
 * announced, when a writer that answers topic queries is enabled, or when the application looks up
 * the service-request reader or writer. */
#ifndef redevadi_domain_dds_c_service_request_channel_h
#define redevadi_domain_dds_c_service_request_channel_h

#include "redevadi/builtin/dds_c_service_request.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/subscription/dds_c_datareader.h"

DDS_EXTERN_C_BEGIN

/* ---- Builtin entities of the channel ---------------------------------------------------------- */

/* Makes the (secure) core service-request reader in the meta subscriber, with the channel's
 * listener; TRUE when a reader was made (the record keeps it). */
DDSCDllExport DDS_Boolean DDS_Builtin_create_service_request_datareader(struct DDS_Builtin *self,
                                                                        DDS_DomainParticipant *participant,
                                                                        DDS_Boolean secure);
/* Makes the (secure) service-request writer in the builtin publisher; the record's member after
 * the attempt (NULL when none could be made). */
DDSCDllExport DDS_DataWriter *DDS_Builtin_create_service_request_datawriter(struct DDS_Builtin *self,
                                                                          DDS_DomainParticipant *participant,
                                                                          DDS_Boolean secure);
/* Enables the builtin entities the record holds and makes the channel's reader and writer (each
 * once); with enable_discovery_entities FALSE the discovery topics, the builtin subscriber and its
 * readers are left as they are. DDS_RETCODE_OK or DDS_RETCODE_ERROR (logged). */
DDSCDllExport DDS_ReturnCode_t DDS_Builtin_enableI(struct DDS_Builtin *self, DDS_DomainParticipant *participant,
                                                   DDS_Boolean enable_discovery_entities);

/* The participant's enabling of its builtin entities, run once the participant's entity lock is
 * given back: under the lock that guards the channel's entities, the meta subscriber is made and
 * enabled, and with the service-request channel on its reader and writer are made and enabled
 * (their secure twins too when the participant runs the security plug-ins); with
 * enable_discovery_entities the discovery topics and readers are enabled as well
 * (DDS_Builtin_enableI). DDS_RETCODE_OK, DDS_RETCODE_BAD_PARAMETER or DDS_RETCODE_ERROR. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_enable_builtin_entitiesI(DDS_DomainParticipant *self,
                                                                             DDS_Boolean enable_discovery_entities);
/* Makes and enables the channel's entities when the participant has none yet (the participant
 * must be enabled and its service-request channel on); TRUE when they exist afterwards. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_assert_service_request_channelI(DDS_DomainParticipant *self);
/* The user-visible "DDSServiceRequest" reader of the builtin subscriber, made (with its topic) and
 * enabled when missing, together with the channel that feeds it; NULL when it cannot be made. */
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_assert_service_request_user_readerI(DDS_DomainParticipant *self);
/* The builtin writer of "DDSServiceRequest" (secure: the secure twin) or of the security message
 * topics; the service-request writer is made on first need. NULL when there is none. */
DDSCDllExport DDS_DataWriter *DDS_DomainParticipant_get_builtin_datawriterI(DDS_DomainParticipant *self,
                                                                          const char *topic_name,
                                                                          DDS_Boolean secure);

/* The participant's builtin record when it exists, found without the builtin entities' lock (for
 * the channel's listener, which runs while that lock may be held by a thread deleting the
 * channel's reader); NULL when none was made. */
DDSCDllExport struct DDS_Builtin *DDS_DomainParticipant_peek_builtinI(DDS_DomainParticipant *self);

/* ---- The core service-request reader's listener --------------------------------------------- */

extern DDSCDllVariable const struct DDS_DataReaderListener DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL;
extern DDSCDllVariable const struct DDS_DataWriterListener DDS_SERVICE_REQUEST_PUBLICATION_LISTENER_GLOBAL;

DDSCDllExport void DDS_ServiceRequestChannel_onDataAvailable(void *listener_data, DDS_DataReader *reader);
DDSCDllExport void DDS_ServiceRequestChannel_onSubscriptionMatched(void *listener_data, DDS_DataReader *reader,
                                                                   const struct DDS_SubscriptionMatchedStatus *status);
DDSCDllExport void DDS_ServiceRequestChannel_onRequestedDeadlineMissed(
        void *listener_data, DDS_DataReader *reader, const struct DDS_RequestedDeadlineMissedStatus *status);
DDSCDllExport void DDS_ServiceRequestChannel_onRequestedIncompatibleQos(
        void *listener_data, DDS_DataReader *reader, const struct DDS_RequestedIncompatibleQosStatus *status);
DDSCDllExport void DDS_ServiceRequestChannel_onSampleRejected(void *listener_data, DDS_DataReader *reader,
                                                              const struct DDS_SampleRejectedStatus *status);
DDSCDllExport void DDS_ServiceRequestChannel_onLivelinessChanged(void *listener_data, DDS_DataReader *reader,
                                                                 const struct DDS_LivelinessChangedStatus *status);
DDSCDllExport void DDS_ServiceRequestChannel_onSampleLost(void *listener_data, DDS_DataReader *reader,
                                                          const struct DDS_SampleLostStatus *status);
/* Copies what the internal reader received into the user "DDSServiceRequest" reader, as from the
 * writer that sent it, passing only the service the user reader is restricted to (0: every one).
 * TRUE when everything was copied or there is no user reader; FALSE at the first failure. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestChannel_addSamplesToUserReader(DDS_DomainParticipant *participant,
                                                                          DDS_DataReader *reader,
                                                                          struct DDS_SampleInfoSeq *info_seq,
                                                                          struct DDS_ServiceRequestSeq *sample_seq);
/* Takes every sample of the instance out of the internal reader. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestChannel_removeInstanceFromReader(DDS_DataReader *reader,
                                                                            const DDS_InstanceHandle_t *handle);

/* ---- The participant's request dispatcher ----------------------------------------------------- */

/* Hands each request of a batch where it goes: monitoring-library commands (service id 4) to the
 * monitoring hook, replies (5) nowhere, any other service to the core. *retry (may be NULL) is set
 * when the core refused one for lack of resources. TRUE when every request was dispatched; a
 * refused monitoring command ends the batch. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(
        DDS_DomainParticipant *participant, DDS_Boolean *retry, DDS_DataReader *reader,
        struct DDS_ServiceRequestSeq *sample_seq, struct DDS_SampleInfoSeq *info_seq);

/* Counters of the participant's service-request channel: requests received and refused (malformed,
 * unknown service, from an ignored participant, a filter that does not compile), samples sent in
 * answer to topic queries, queries given up. FALSE for a NULL argument. */
struct DDS_ServiceRequestChannelStatistics {
    DDS_UnsignedLongLong received;
    DDS_UnsignedLongLong refused;
    DDS_UnsignedLongLong replies_sent;
    DDS_UnsignedLongLong abandoned;
};
DDSCDllExport DDS_Boolean DDS_DomainParticipant_get_service_request_statisticsI(
        DDS_DomainParticipant *self, struct DDS_ServiceRequestChannelStatistics *statistics);

DDS_EXTERN_C_END

#endif
