/* The publish-subscribe service component's QoS and status listener. */
#ifndef redevadi_domain_dds_c_domain_participant_service_qos_h
#define redevadi_domain_dds_c_domain_participant_service_qos_h

#include "domain/dds_c_domain_participant_record.h"

struct DAVEPsServiceStatusListener;

DDS_EXTERN_C_BEGIN

/* Fills the service part of the QoS (resource limits the service was made with). */
DDSCDllExport void DDS_DomainParticipantService_get_qos(const struct DDS_DomainParticipantService *self,
                                                        struct DDS_DomainParticipantQos *qos);
/* OK when the QoS keeps the service part unchanged, IMMUTABLE_POLICY (logged "QoS") otherwise. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_set_qos(const struct DDS_DomainParticipantService *self,
                                                                   const struct DDS_DomainParticipantQos *qos);
/* Installs (copied) or removes the service's status listener (writer-locator and matching pairs). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_set_status_listener(
        struct DDS_DomainParticipantService *self, const struct DAVEPsServiceStatusListener *listener,
        struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantService_unset_status_listener(struct DDS_DomainParticipantService *self,
                                                                     struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
