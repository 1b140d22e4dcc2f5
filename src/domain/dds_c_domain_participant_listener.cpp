/* The participant's listener: the check of a listener against a status mask, setting and reading
 * it, and the factory's set/get-listener hooks around those. The stored listener is only read by
 * copy, so one changed during a callback takes effect from the next event. */
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_impl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/service/dave_service.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "topic/dds_c_topic_impl.h"

namespace {

/* The stored listener is read by the core's receive and event threads while an application
 * thread may replace it. Those threads cannot enter the participant's entity area (they may hold
 * the engine lock, which enabling takes inside that area), so the copy in and out is guarded by a
 * leaf lock of its own, picked from a small table by the participant's address; nothing is
 * called while it is held. */
std::mutex &listenerLockOf(const DDS_DomainParticipant *participant)
{
    static std::mutex locks[16];
    const auto address = reinterpret_cast<std::uintptr_t>(participant);
    return locks[(address >> 6) % 16];
}

enum ListenerHookSlot {
    HOOK_BEFORE_SET_LISTENER = 8,
    HOOK_AFTER_SET_LISTENER = 9,
    HOOK_GET_LISTENER = 10,
};

typedef void *(*BeforeSetListenerHook)(DDS_DomainParticipant *participant, DDS_DomainParticipantListener *listener,
                                       DDS_StatusMask *mask, DDS_Long *result, void *listener_data);
typedef void (*AfterSetListenerHook)(DDS_DomainParticipant *participant, DDS_Long result, void *cookie,
                                     void *listener_data);
typedef DDS_DomainParticipantListener (*GetListenerHook)(DDS_DomainParticipant *participant, void *listener_data);

/* The participant listener's topic, publisher and subscriber parts as the listener records of
 * those entities (the parts hold the same members in the same order). */
template <typename Part>
Part partOf(const DDS_DomainParticipantListener *listener, std::size_t offset)
{
    Part part;
    static_assert(std::is_trivially_copyable_v<Part>);
    std::memcpy(&part, reinterpret_cast<const char *>(listener) + offset, sizeof(part));
    return part;
}
static_assert(offsetof(DDS_DomainParticipantListener, publisher_listener_data) -
                      offsetof(DDS_DomainParticipantListener, topic_listener_data) ==
              sizeof(DDS_TopicListener));
static_assert(offsetof(DDS_DomainParticipantListener, subscriber_listener_data) -
                      offsetof(DDS_DomainParticipantListener, publisher_listener_data) ==
              sizeof(DDS_PublisherListener));
static_assert(offsetof(DDS_DomainParticipantListener, on_invalid_local_identity_status_advance_notice) -
                      offsetof(DDS_DomainParticipantListener, subscriber_listener_data) ==
              sizeof(DDS_SubscriberListener));

DDS_EntityListener *hooksOf(DDS_DomainParticipant *self)
{
    return DDS_DomainParticipantFactory_get_entity_listener(DDS_DomainParticipant_get_participant_factoryI(self));
}

}  // namespace

extern "C" {

DDS_Boolean DDS_DomainParticipant_check_listener_maskI(const DDS_DomainParticipantListener *listener,
                                                       DDS_StatusMask mask, DDS_Boolean warn_if_empty, ZIZOWorker *)
{
    if (listener == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (mask == DDS_STATUS_MASK_NONE) {
        if (warn_if_empty) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_LISTENER_MASK_NONE_WARN);
        }
        return DDS_BOOLEAN_TRUE;
    }
    // Each part's own check logs the status at fault.
    const DDS_TopicListener topic =
            partOf<DDS_TopicListener>(listener, offsetof(DDS_DomainParticipantListener, topic_listener_data));
    const DDS_PublisherListener publisher =
            partOf<DDS_PublisherListener>(listener, offsetof(DDS_DomainParticipantListener, publisher_listener_data));
    const DDS_SubscriberListener subscriber = partOf<DDS_SubscriberListener>(
            listener, offsetof(DDS_DomainParticipantListener, subscriber_listener_data));
    if (!DDS_Topic_check_listener_maskI(&topic, mask, DDS_BOOLEAN_FALSE) ||
        !DDS_Publisher_check_listener_maskI(&publisher, mask, DDS_BOOLEAN_FALSE) ||
        !DDS_Subscriber_check_listener_maskI(&subscriber, mask, DDS_BOOLEAN_FALSE)) {
        return DDS_BOOLEAN_FALSE;
    }
    if ((mask & DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS) != 0 &&
        listener->on_invalid_local_identity_status_advance_notice == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS is set in status mask, but "
                                 "on_invalid_local_identity_status_advance_notice in listener is NULL");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DomainParticipant_set_listenerI(DDS_DomainParticipant *self,
                                                    const DDS_DomainParticipantListener *listener,
                                                    DDS_StatusMask mask, DDS_Boolean warn_if_empty)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipant_check_listener_maskI(listener, mask, warn_if_empty, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_EntityListener *hooks = hooksOf(self);
    DDS_DomainParticipantListener scratch = DDS_DomainParticipantListener_INITIALIZER;
    DDS_Long result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    bool install = listener != nullptr;
    auto before = hooks != nullptr
                          ? reinterpret_cast<BeforeSetListenerHook>(hooks->contained_hooks[HOOK_BEFORE_SET_LISTENER])
                          : nullptr;
    if (before != nullptr) {
        if (listener != nullptr) {
            scratch = *listener;
        }
        cookie = before(self, &scratch, &mask, &result, hooks->listener_data);
        listener = &scratch;
        install = true;
    }
    if (result == DDS_RETCODE_OK) {
        if (DDS_DomainParticipantPresentation_set_listener(&self->presentation, install ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE,
                                                           mask, worker) == DDS_RETCODE_OK &&
            DDS_DomainParticipantService_set_listener(&self->service, install ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
                                                      mask, worker) == DDS_RETCODE_OK) {
            DDS_DomainParticipant_store_listenerI(self, listener, mask);
        } else {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "listener");
            result = DDS_RETCODE_ERROR;
        }
    }
    auto after = hooks != nullptr
                         ? reinterpret_cast<AfterSetListenerHook>(hooks->contained_hooks[HOOK_AFTER_SET_LISTENER])
                         : nullptr;
    if (after != nullptr) {
        after(self, result, cookie, hooks->listener_data);
    }
    if (DDS_Entity_unlock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    /* The old listener's data is the caller's again once no call of it runs (outside the entity
     * lock, which a call may take). */
    if (result == DDS_RETCODE_OK) {
        DAVEPsService_waitForListenerCalls(self->service.service);
    }
    return static_cast<DDS_ReturnCode_t>(result);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_listener(DDS_DomainParticipant *self,
                                                   const DDS_DomainParticipantListener *listener, DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_LISTENER);
    return DDS_DomainParticipant_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

void DDS_DomainParticipant_get_listenerXI(DDS_DomainParticipant *self, DDS_DomainParticipantListener *listener)
{
    std::lock_guard<std::mutex> guard(listenerLockOf(self));
    *listener = self->listener;
}

void DDS_DomainParticipant_store_listenerI(DDS_DomainParticipant *self, const DDS_DomainParticipantListener *listener,
                                           DDS_StatusMask mask)
{
    std::lock_guard<std::mutex> guard(listenerLockOf(self));
    if (listener != nullptr) {
        self->listener = *listener;
        self->listener_mask = mask;
    } else {
        std::memset(&self->listener, 0, sizeof(self->listener));
        self->listener_mask = DDS_STATUS_MASK_NONE;
    }
}

DDS_DomainParticipantListener DDS_DomainParticipant_get_listener(DDS_DomainParticipant *self)
{
    DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return listener;
    }
    DDS_EntityListener *hooks = hooksOf(self);
    auto get = hooks != nullptr ? reinterpret_cast<GetListenerHook>(hooks->contained_hooks[HOOK_GET_LISTENER])
                                : nullptr;
    if (get != nullptr) {
        return get(self, hooks->listener_data);
    }
    DDS_DomainParticipant_get_listenerXI(self, &listener);
    return listener;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_listenerX(DDS_DomainParticipant *self,
                                                    DDS_DomainParticipantListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_LISTENER);
    *listener = DDS_DomainParticipant_get_listener(self);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_set_tampering_listener(DDS_DomainParticipant *self,
                                                             const struct DAVEMessageTamperingListener *listener)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    void *facade = DAVEParticipant_getFacade(DDS_DomainParticipant_get_presentation_participantI(self));
    if (facade == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "facade");
        result = DDS_RETCODE_ERROR;
    } else if (!DAVEParticipant_setTamperingListener(static_cast<DAVEParticipant *>(facade), listener)) {
        result = DDS_RETCODE_ERROR;
    }
    if (DDS_Entity_unlock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return result;
}

}  // extern "C"
