/* The publish-subscribe service component's QoS (the service part of the resource limits and the
 * user-object policy, fixed once the service exists) and its status listener (writer-locator and
 * matching pairs, for monitoring). */
#include "domain/dds_c_domain_participant_service_qos.h"

#include "common/dds_log.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_qos_translate.h"
#include "osapi/osapi_heap.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"

extern "C" {

void DDS_DomainParticipantService_get_qos(const struct DDS_DomainParticipantService *self,
                                          struct DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || self->service == nullptr || qos == nullptr) {
        return;
    }
    DAVEPsServiceProperty property;
    DAVEPsServiceProperty_initialize(&property);
    DAVEPsService_getProperty(self->service, &property);
    DDS_DomainParticipantQos_from_service_property(qos, &property.limits);
}

DDS_ReturnCode_t DDS_DomainParticipantService_set_qos(const struct DDS_DomainParticipantService *self,
                                                     const struct DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || self->service == nullptr || qos == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipantQos current;
    DDS_DomainParticipantQos_initialize(&current);
    DDS_DomainParticipantService_get_qos(self, &current);
    /* The resource limits the core service was sized by and the user objects of its entities
     * (the service holds totals; the policy given may hold the application's values). */
    DDS_UserObjectRecordSizesI sizes;
    DDS_UserObjectRecordSizes_getI(&sizes);
    const bool equal = DDS_DomainParticipantQos_is_service_qos_equal(qos, &current, &sizes) != DDS_BOOLEAN_FALSE;
    DDS_DomainParticipantQos_finalize(&current);
    if (!equal) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "QoS");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantService_set_status_listener(struct DDS_DomainParticipantService *self,
                                                                 const struct DAVEPsServiceStatusListener *listener,
                                                                 struct ZIZOWorker *)
{
    if (self == nullptr || self->service == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "Status Listener");
        return DDS_RETCODE_ERROR;
    }
    /* The core copies the table. */
    DAVEPsService_setStatusListener(self->service, listener);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantService_unset_status_listener(struct DDS_DomainParticipantService *self, struct ZIZOWorker *)
{
    if (self != nullptr && self->service != nullptr) {
        DAVEPsService_setStatusListener(self->service, nullptr);
    }
}

}  // extern "C"
