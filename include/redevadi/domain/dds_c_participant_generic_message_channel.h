/* The participant generic-message channel of the security plug-ins: the sequence of
 * DDS_ParticipantGenericMessage samples, the listener of the channel's readers ("DCPSParticipant-
 * StatelessMessage", "DCPSParticipantVolatileMessageSecure"), which takes what a reader holds and
 * hands it to the participant's generic-message dispatcher, and that dispatcher, which hands each
 * message with data to the core's builtin-channel dispatch with a class taken from its
 * message_class_id. */
#ifndef redevadi_domain_dds_c_participant_generic_message_channel_h
#define redevadi_domain_dds_c_participant_generic_message_channel_h

#include "redevadi/builtin/dds_c_participant_generic_message.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/subscription/dds_c_datareader.h"

DDS_EXTERN_C_BEGIN

extern DDSCDllVariable const struct DDS_DataReaderListener DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL;
extern DDSCDllVariable const struct DDS_DataWriterListener DDS_PARTICIPANT_GENERIC_MESSAGE_PUBLICATION_LISTENER_GLOBAL;

/* Takes everything the reader holds and dispatches it in one call; the samples are taken whatever
 * the dispatch gives. */
DDSCDllExport void DDS_ParticipantGenericMessageListener_onDataAvailable(void *listener_data, DDS_DataReader *reader);

/* The class a message_class_id names for the core (0 for any text not known). */
DDSCDllExport DDS_Long DDS_ParticipantGenericMessage_class_from_idI(const char *message_class_id);
/* Hands each message with data to the core; the result of the last one handed over (TRUE when
 * none was); FALSE at once for a missing message or sample information. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(
        DDS_DomainParticipant *participant, struct DDS_ParticipantGenericMessageSeq *message_seq,
        struct DDS_SampleInfoSeq *info_seq);

DDS_EXTERN_C_END

#endif
