/* The participant generic message: the sample of the builtin stateless and volatile-secure message
 * topics that carries authentication handshakes, credential tokens and crypto tokens between
 * participants. */
#ifndef redevadi_dds_c_participant_generic_message_h
#define redevadi_dds_c_participant_generic_message_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

struct DDS_ParticipantGenericMessage {
    struct DDS_MessageIdentity message_identity;
    struct DDS_MessageIdentity related_message_identity;
    struct DDS_GUID_t destination_participant_guid;
    struct DDS_GUID_t destination_endpoint_guid;
    struct DDS_GUID_t source_endpoint_guid;
    char *message_class_id;
    struct DDS_DataHolderSeq message_data;
};
typedef struct DDS_ParticipantGenericMessage DDS_ParticipantGenericMessage;

#endif
