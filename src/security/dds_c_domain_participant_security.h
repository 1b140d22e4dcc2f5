/* A participant's security plug-ins and local security state: made while the participant is built,
 * given back when it goes, and reached by endpoints and the core through the accessors here. */
#ifndef redevadi_src_domain_dds_c_domain_participant_security_h
#define redevadi_src_domain_dds_c_domain_participant_security_h

#include "security/dds_c_trust_plugins_impl.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "domain/dds_c_domain_participant_trust.h"

struct DDS_SubscriberQos;
struct DDS_PublisherQos;
struct DDS_DataReaderQos;
struct DDS_DataWriterQos;

DDS_EXTERN_C_BEGIN

/* Loads the plug-ins named by the QoS and sets up the local state; the GUID prefix (three words) is
 * replaced by the one the plug-ins adjusted. NULL on failure, with everything released. */
DDSCDllExport struct DDS_DomainParticipantTrustState *DDS_DomainParticipantSecurity_create(
        const struct DDS_DomainParticipantQos *qos, DDS_Long domain_id, DDS_UnsignedLong *prefix,
        struct ZIZOWorker *worker);
/* Gives the local state back, shuts the plug-ins down and unloads them (NULL is ignored). */
DDSCDllExport void DDS_DomainParticipantSecurity_delete(struct DDS_DomainParticipantTrustState *state,
                                                        struct ZIZOWorker *worker);

DDSCDllExport DDS_DomainParticipantTrustPlugins **DDS_DomainParticipant_getTrustPlugins(DDS_DomainParticipant *self);
DDSCDllExport void **DDS_DomainParticipant_getTrustPluginsChannel(DDS_DomainParticipant *self);
/* The remote-participant check of the access-control plug-in (its slot's signature). */
typedef DDS_Boolean (*DDS_DomainParticipant_CheckRemoteParticipantFunction)(
        DDS_TrustAccessControlPlugin *self, DDS_TrustPluginHandle permissions, DDS_Long domain_id,
        const void *participant_data, DDS_TrustPluginException *ex);
/* Installs `function` in place of the access-control plug-in's remote-participant check, so that
 * every check of a remote participant calls it with the same arguments. FALSE (nothing changed)
 * for a NULL participant or function and for a participant without security. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_set_check_remote_participant(
        DDS_DomainParticipant *self, DDS_DomainParticipant_CheckRemoteParticipantFunction function);
/* The participant's security record (NULL without security). */
DDSCDllExport const DDS_ParticipantTrustCoreRecord *DDS_DomainParticipant_getSecurityRecordI(
        DDS_DomainParticipant *self);
/* A NULL record stands for the participant's own. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_getLocalDataReaderSecurityState(
        DDS_DomainParticipant *self, DDS_EndpointTrustCoreAttributes *attributes,
        const DDS_ParticipantTrustCoreRecord *record, const char *topic_name,
        const struct DDS_SubscriberQos *subscriber_qos, const struct DDS_DataReaderQos *reader_qos,
        DDS_UnsignedLong entity_id, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_getLocalDataWriterSecurityState(
        DDS_DomainParticipant *self, DDS_EndpointTrustCoreAttributes *attributes,
        const DDS_ParticipantTrustCoreRecord *record, const char *topic_name,
        const struct DDS_PublisherQos *publisher_qos, const struct DDS_DataWriterQos *writer_qos,
        DDS_UnsignedLong entity_id, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_returnEndpointSecAttributes(DDS_DomainParticipant *self,
                                                                            DDS_EndpointTrustCoreAttributes *attributes,
                                                                            DDS_Long kind, struct ZIZOWorker *worker);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_max_private_signature_sizeI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_private_signI(DDS_DomainParticipant *self,
                                                              DDS_UnsignedLong *signature, void *data);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_verify_remote_participant_signed_dataI(DDS_DomainParticipant *self,
                                                                                       const DDS_GUID_t *remote,
                                                                                       void *data, void *signature);
DDSCDllExport void DDS_DomainParticipant_set_remote_endpoint_config_listener_user_dataI(DDS_DomainParticipant *self,
                                                                                       void *user_data);
DDSCDllExport void *DDS_DomainParticipant_get_remote_endpoint_config_listener_user_dataI(DDS_DomainParticipant *self);
/* Whether the participant's permissions let it have a writer (reader) on the topic: always
 * without security; refusals are logged. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_checkLocalDataWriterI(DDS_DomainParticipant *self,
                                                                      const char *topic_name,
                                                                      struct DDS_PublisherImpl *publisher,
                                                                      const struct DDS_DataWriterQos *qos,
                                                                      struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_checkLocalDataReaderI(DDS_DomainParticipant *self,
                                                                      const char *topic_name,
                                                                      struct DDS_SubscriberImpl *subscriber,
                                                                      const struct DDS_DataReaderQos *qos,
                                                                      struct ZIZOWorker *worker);
/* Hands changed properties to the plug-ins: OK, ERROR or NOT_ALLOWED_BY_SECURITY. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_setupSecurePropertiesI(DDS_DomainParticipant *self,
                                                                           struct DDS_PropertyQosPolicy *properties,
                                                                           struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
