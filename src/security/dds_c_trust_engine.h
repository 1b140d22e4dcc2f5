/* The security layer a secure participant's core runs (authentication, key exchange, payload
 * protection through the forwarders), installed in the core participant before it is enabled. */
#ifndef redevadi_src_domain_dds_c_trust_engine_h
#define redevadi_src_domain_dds_c_trust_engine_h

#include "redevadi/domain/dds_c_domain_participant.h"

struct DAVEParticipant;
struct ZIZOWorker;

DDS_EXTERN_C_BEGIN
/* Makes the layer of a participant whose security state exists and hands it to the core
 * participant; NULL on failure (nothing is left installed). */
DDSCDllExport void *DDS_DomainParticipantTrustEngine_attachI(DDS_DomainParticipant *participant,
                                                            struct DAVEParticipant *core, struct ZIZOWorker *worker);
/* After the core participant is gone. NULL is ignored. */
DDSCDllExport void DDS_DomainParticipantTrustEngine_detachI(void *engine);
/* A new key revision of the local participant: its tokens go to every authenticated peer before
 * it is activated. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustEngine_reviseKeysI(void *engine);
/* Received messages, submessages and payloads that did not verify. */
DDSCDllExport DDS_UnsignedLongLong DDS_DomainParticipantTrustEngine_getVerificationFailuresI(const void *engine);
/* The endpoint security attributes (core mask, DDS_ENDPOINT_TRUST_MASK_*) of a local writer
 * (is_writer) or reader of the topic; 0 without an engine or when the plug-ins give none. */
DDSCDllExport DDS_UnsignedLong DDS_DomainParticipantTrustEngine_getEndpointMaskI(void *engine, const char *topic_name,
                                                                                DDS_Boolean is_writer);
DDS_EXTERN_C_END

#endif
