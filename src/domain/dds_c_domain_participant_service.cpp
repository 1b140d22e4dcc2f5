/* The participant's publish-subscribe service component: the core service (DAVEPsService) that
 * holds the participant's publishers and subscribers with their writers and readers. It is made
 * from the participant's resource limits and discovery configuration, enabled with the
 * participant, refuses the participant's deletion while groups remain, and is deleted with it. */
#include "domain/dds_c_domain_participant_components.h"

#include <cstring>
#include <mutex>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_retcode.h"
#include "dave/service/dave_service.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_data_writer_listener_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

/* The library's own finalizers of the six service kinds (the same for every participant), each
 * run after the factory's finalize listener has seen the record. */
enum Slot { kReader, kWriter, kReaderGroup, kWriterGroup, kReadCondition, kTopicQuery, kSlots };
DAVEFinalizeHook g_originals[kSlots];
std::once_flag g_originalsOnce;

template <int S, int Kind>
void finalizeTrampoline(void *data, void *record, void *argument)
{
    DDS_DomainParticipantFactory_notify_finalizeI(
            static_cast<DDS_DomainParticipantFactoryFinalizeListener *const *>(data), Kind, record, argument);
    if (g_originals[S].function != nullptr) {
        g_originals[S].function(g_originals[S].data, record, argument);
    }
}

void hookFinalizeListener(DAVEServiceEntityFinalizeHooks *hooks, DDS_DomainParticipant *)
{
    DAVEFinalizeHook *slots[kSlots] = {&hooks->reader,        &hooks->writer,        &hooks->readerGroup,
                                       &hooks->writerGroup,   &hooks->readCondition, &hooks->topicQuery};
    std::call_once(g_originalsOnce, [&] {
        for (int i = 0; i < kSlots; ++i) {
            g_originals[i] = *slots[i];
        }
    });
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    void *field = factory != nullptr ? static_cast<void *>(&factory->finalizeListener) : nullptr;
    const DAVEFinalizeHookFunction trampolines[kSlots] = {
            &finalizeTrampoline<kReader, DDS_FACTORY_FINALIZE_DATA_READER>,
            &finalizeTrampoline<kWriter, DDS_FACTORY_FINALIZE_DATA_WRITER>,
            &finalizeTrampoline<kReaderGroup, DDS_FACTORY_FINALIZE_SUBSCRIBER>,
            &finalizeTrampoline<kWriterGroup, DDS_FACTORY_FINALIZE_PUBLISHER>,
            &finalizeTrampoline<kReadCondition, DDS_FACTORY_FINALIZE_READ_CONDITION>,
            &finalizeTrampoline<kTopicQuery, DDS_FACTORY_FINALIZE_TOPIC_QUERY>};
    for (int i = 0; i < kSlots; ++i) {
        slots[i]->function = trampolines[i];
        slots[i]->data = field;
    }
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DomainParticipantService_initialize(DDS_DomainParticipantService *self,
                                                        DDS_DomainParticipantPresentation *presentation,
                                                        const DDS_DomainParticipantQos *qos, ZIZOWorker *worker)
{
    std::memset(self, 0, sizeof(*self));
    self->writer_property_string_max_length = qos->resource_limits.writer_property_string_max_length;
    self->reader_property_string_max_length = qos->resource_limits.reader_property_string_max_length;
    DAVEPsServiceProperty property;
    DAVEPsServiceProperty_initialize(&property);
    if (DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(&qos->resource_limits, &property.limits) !=
        0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "service resource limits");
        return DDS_RETCODE_ERROR;
    }
    DDS_DiscoveryConfigQosPolicy_to_service_property(&qos->discovery_config, &property.limits);
    /* Publishers, data writers, subscribers, data readers and conditions live in their core
     * records' user-object areas; a total that cannot be formed (beyond 32 bits) fails the
     * creation rather than reach the core as a negative size. */
    if (!DDS_UserObjectQosPolicy_to_service_property(&qos->user_object, &property.limits)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "UserObject QoS could not be converted");
        return DDS_RETCODE_ERROR;
    }
    property.finalizeHooks.writerGroup.function = DDS_Publisher_finalizeI;
    property.finalizeHooks.writer.function = DDS_DataWriter_finalizeI;
    property.participant = presentation->participant;
    property.workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    if (!DDS_Subscription_setup_service_propertyI(&property, &qos->user_object)) {
        return DDS_RETCODE_ERROR;
    }
    /* A layered library's finalize listener sees each record before it is finalized. */
    hookFinalizeListener(&property.finalizeHooks, DDS_DomainParticipantPresentation_get_record(presentation));
    /* The service's listener table (the participant listener's writer and reader part) is
     * installed by DDS_DomainParticipantService_set_listener with the participant's mask. */
    self->service = DAVEPsService_new(&property, worker);
    if (self->service == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "publish/subscribe service");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

const DAVEPsListener *DDS_DomainParticipant_get_presentation_listener(void)
{
    /* The reader part's slots (reader events, data on readers) and the writer part's slots
     * (writer events) share no index: one table holds both. */
    static const DAVEPsListener table = [] {
        DAVEPsListener merged = DDS_DomainParticipant_READER_PRESENTATION_LISTENER;
        const DAVEPsListener *writers = DDS_DomainParticipant_get_writer_presentation_listenerI();
        for (int i = 0; i < DAVE_PS_LISTENER_SLOT_COUNT; ++i) {
            if (merged.slots[i] == nullptr) {
                merged.slots[i] = writers->slots[i];
            }
        }
        return merged;
    }();
    return &table;
}

DDS_ReturnCode_t DDS_DomainParticipantService_set_listener(DDS_DomainParticipantService *self, DDS_Boolean installed,
                                                          DDS_StatusMask mask, ZIZOWorker *worker)
{
    const DAVEPsListener &table = *DDS_DomainParticipant_get_presentation_listener();
    if (self == nullptr || self->service == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!DAVEPsService_setListener(self->service, installed ? &table : nullptr,
                                   installed ? DDS_StatusMask_get_presentation_maskI(mask) : 0, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "service listener");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantService_enable(DDS_DomainParticipantService *self, ZIZOWorker *worker)
{
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsService_enable(self->service, &reason, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantService_checkShutdownPrecondition(DDS_DomainParticipantService *self,
                                                                       ZIZOWorker *worker)
{
    if (self->service != nullptr && DAVEPsService_hasGroups(self->service, worker)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantService_prefinalize(DDS_DomainParticipantService *self, ZIZOWorker *worker)
{
    if (self == nullptr || self->service == nullptr) {
        return DDS_RETCODE_OK;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsService_shutdown(self->service, &reason, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "service prefinalize");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantService_finalize(DDS_DomainParticipantService *self, ZIZOWorker *worker)
{
    if (self == nullptr || self->service == nullptr) {
        return DDS_RETCODE_OK;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsService_delete(self->service, &reason, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "service");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    self->service = nullptr;
    return DDS_RETCODE_OK;
}

}  // extern "C"
