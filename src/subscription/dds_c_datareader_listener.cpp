/* Forwarding of reader events to the application's listeners.
 *
 * The core calls a slot of the table it chose for the event by the status masks (the reader's,
 * its subscriber's or the participant's service table) on the thread that raised it, with the
 * core reader (or, for data on readers, the core reader group) and the event's status record.
 * Each slot finds the library's record, marks the calling thread as inside a callback of that
 * entity (so that operations the callback must not make are refused) and calls the listener
 * member of the status. The core itself keeps the reader's status condition in step with the
 * statuses it records. */
#include <cstring>
#include <type_traits>

#include "dave/service/dave_group.h"
#include "dave/reader/dave_reader.h"
#include "dave/service/dave_service.h"
#include "common/dds_c_domain_participant_globals.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_entity_impl.h"
#include "subscription/dds_c_subscription_local.hpp"

namespace {

using redevadi::subscription::kSubmodule;

enum class Target { Reader, Subscriber, Participant };

/* The listener to call, copied under the rules of entering its entity's area: refused (false,
 * logged as DDS_Entity_lock logs) where the thread has no worker or may not enter the area. The
 * reader's own listener is copied without the area when the thread's worker holds no area (its
 * entry could then refuse nothing, only wait for a change of the listener, which the copy checks
 * for itself); otherwise, and for the subscriber's listener, the copy is made inside the area,
 * which guards their changes. `worker` is the one the core calls with: the calling thread's, of
 * the worker factory the participants were made with (as the callback marks below assume), so it
 * is not looked up again; without one the thread's is looked up. */
bool copyListener(Target target, DDS_DataReader *reader, DDS_Subscriber *subscriber, DDS_Entity *owner,
                  ZIZOWorker *worker, DDS_DataReaderListener *listener)
{
    if (target == Target::Reader && owner->_ea != nullptr) {
        DDS_Boolean legal = DDS_BOOLEAN_FALSE;
        ZIZOWorker *own = worker;
        if (own != nullptr) {
            legal = DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals_get_instanceI(),
                                                                     owner->_ea, nullptr, own, DDS_BOOLEAN_TRUE);
        } else {
            own = DDS_DomainParticipantGlobals_get_legal_workerI(owner->_ea, &legal);
        }
        if (own == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_GET_FAILURE_s, "NULL worker");
            return false;
        }
        if (!legal) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ILLEGAL_OPERATION);
            return false;
        }
        if (ZIZOWorker_getHighestHeldLevel(own) == ZIZO_EXCLUSIVE_AREA_LEVEL_NONE &&
            redevadi::subscription::loadListener(reader, listener)) {
            return true;
        }
    }
    ZIZOWorker *own = nullptr;
    if (DDS_Entity_lock_on_threadI(owner, &own) != DDS_RETCODE_OK) {
        return false;
    }
    *listener = target == Target::Reader ? reader->listener : subscriber->listener.as_datareaderlistener;
    DDS_Entity_unlock_with_workerI(owner, own);
    return true;
}

/* Calls the listener of the table the core chose: the reader's (`onReader` with it), its
 * subscriber's (`onReader` with the subscriber's reader part) or its participant's
 * (`onParticipant` with the participant's subscriber part), between the callback marks. */
template <typename OnReader, typename OnParticipant>
void forward(Target target, void *entity, DDS_StatusKind status, ZIZOWorker *worker, OnReader onReader,
             OnParticipant onParticipant)
{
    DDS_DataReader *reader = DDS_DataReader_get_facadeI(DAVEPsReader_fromEndpoint(static_cast<DAVEPsEndpoint *>(entity)));
    /* Acquire: what the creation stored before it (the listener among it) is seen. */
    if (reader == nullptr || !__atomic_load_n(&reader->initialized, __ATOMIC_ACQUIRE)) {
        return;
    }
    DDS_Subscriber *subscriber = reader->subscriber;
    DDS_DomainParticipant *participant = reader->entity._participant;
    if (target == Target::Participant) {
        /* The participant's listener is read by copy without its table area: the core may call
         * this slot while it holds its engine lock, which enabling the participant takes inside
         * that area. A listener changed meanwhile takes effect from the next event. */
        if (participant == nullptr) {
            return;
        }
        DDS_DomainParticipantListener participantListener = DDS_DomainParticipantListener_INITIALIZER;
        DDS_DomainParticipant_get_listenerXI(participant, &participantListener);
        DDS_CallbackInfo *info = DDS_DomainParticipantGlobals_enter_callbackI(
                DDS_DomainParticipantGlobals_get_instanceI(), &reader->entity, reader->entity._ea, status,
                DDS_BOOLEAN_FALSE, worker);
        onParticipant(participantListener, &reader->entity);
        DDS_DomainParticipantGlobals_leave_callbackI(info);
        return;
    }
    DDS_Entity *owner = target == Target::Reader ? &reader->entity
                                                 : (subscriber != nullptr ? &subscriber->entity : nullptr);
    if (owner == nullptr) {
        return;
    }
    DDS_DataReaderListener listener;
    if (!copyListener(target, reader, subscriber, owner, worker, &listener)) {
        return;
    }
    /* The status is the reader's whichever listener takes it: the callback is recorded against
     * the reader, so that what a callback of the reader may not do is refused alike when the
     * subscriber's or the participant's listener runs it. The worker's callback record found to
     * mark the callback is the one its end clears. */
    DDS_CallbackInfo *info = DDS_DomainParticipantGlobals_enter_callbackI(
            DDS_DomainParticipantGlobals_get_instanceI(), &reader->entity, reader->entity._ea, status,
            DDS_BOOLEAN_FALSE, worker);
    onReader(listener, reader);
    DDS_DomainParticipantGlobals_leave_callbackI(info);
}

template <Target T>
void onDataAvailable(void *, void *entity, const void *, ZIZOWorker *worker)
{
    forward(
            T, entity, DDS_DATA_AVAILABLE_STATUS, worker,
            [](const DDS_DataReaderListener &l, DDS_DataReader *r) {
                if (l.on_data_available != nullptr) {
                    l.on_data_available(l.listener_data, r);
                }
            },
            [](const DDS_DomainParticipantListener &l, DDS_Entity *r) {
                if (l.on_data_available != nullptr) {
                    l.on_data_available(l.subscriber_listener_data, r);
                }
            });
}

template <Target T>
void onDataOnReaders(void *, void *entity, const void *, ZIZOWorker *worker)
{
    DDS_Subscriber *subscriber = DDS_Subscriber_get_facadeI(static_cast<DAVEPsGroup *>(entity));
    if (subscriber == nullptr || !subscriber->initialized) {
        return;
    }
    DDS_DomainParticipant *participant = subscriber->entity._participant;
    if constexpr (T == Target::Participant) {
        if (participant == nullptr) {
            return;
        }
        /* Read by copy, as for the participant's reader part above. */
        DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
        DDS_DomainParticipant_get_listenerXI(participant, &listener);
        /* Data on readers is the subscriber's status: recorded against the subscriber. */
        DDS_DomainParticipant_set_callback_infoI(participant, &subscriber->entity, subscriber->entity._ea,
                                                 DDS_DATA_ON_READERS_STATUS, DDS_BOOLEAN_FALSE, worker);
        if (listener.on_data_on_readers != nullptr) {
            listener.on_data_on_readers(listener.subscriber_listener_data, &subscriber->entity);
        }
        DDS_DomainParticipant_clear_callback_infoI(participant, worker);
    } else {
        /* Read through the public getter, so that the factory's get-listener hook applies. */
        DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
        if (DDS_Subscriber_get_listenerX(subscriber, &listener) != DDS_RETCODE_OK) {
            return;
        }
        DDS_DomainParticipant_set_callback_infoI(participant, &subscriber->entity, subscriber->entity._ea,
                                                 DDS_DATA_ON_READERS_STATUS, DDS_BOOLEAN_FALSE, worker);
        if (listener.on_data_on_readers != nullptr) {
            listener.on_data_on_readers(listener.as_datareaderlistener.listener_data, subscriber);
        }
        DDS_DomainParticipant_clear_callback_infoI(participant, worker);
    }
}

/* A status event: the core's record converted, then the listener member called with it. */
template <Target T, DDS_StatusKind Kind, typename Core, typename Dds, auto Member, auto ParticipantMember>
void onStatus(void *, void *entity, const void *eventData, ZIZOWorker *worker)
{
    if (eventData == nullptr) {
        return;
    }
    Dds status{};
    if constexpr (std::is_same_v<Dds, DDS_RequestedIncompatibleQosStatus>) {
        DDS_RequestedIncompatibleQosStatus_initialize(&status);
    }
    redevadi::subscription::fromCore(status, *static_cast<const Core *>(eventData));
    forward(
            T, entity, Kind, worker,
            [&](const DDS_DataReaderListener &l, DDS_DataReader *r) {
                if (l.*Member != nullptr) {
                    (l.*Member)(l.listener_data, r, &status);
                }
            },
            [&](const DDS_DomainParticipantListener &l, DDS_Entity *r) {
                if (l.*ParticipantMember != nullptr) {
                    (l.*ParticipantMember)(l.subscriber_listener_data, r, &status);
                }
            });
    if constexpr (std::is_same_v<Dds, DDS_RequestedIncompatibleQosStatus>) {
        DDS_RequestedIncompatibleQosStatus_finalize(&status);
    }
}

template <Target T>
constexpr DAVEPsListener makeTable()
{
    DAVEPsListener table{};
    table.slots[DAVE_PS_LISTENER_DATA_AVAILABLE] = &onDataAvailable<T>;
    table.slots[DAVE_PS_LISTENER_REQUESTED_DEADLINE_MISSED] =
            &onStatus<T, DDS_REQUESTED_DEADLINE_MISSED_STATUS, DAVERequestedDeadlineMissedStatus, DDS_RequestedDeadlineMissedStatus,
                      &DDS_DataReaderListener::on_requested_deadline_missed,
                      &DDS_DomainParticipantListener::on_requested_deadline_missed>;
    table.slots[DAVE_PS_LISTENER_REQUESTED_INCOMPATIBLE_QOS] =
            &onStatus<T, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, DAVERequestedIncompatibleQosStatus, DDS_RequestedIncompatibleQosStatus,
                      &DDS_DataReaderListener::on_requested_incompatible_qos,
                      &DDS_DomainParticipantListener::on_requested_incompatible_qos>;
    table.slots[DAVE_PS_LISTENER_SAMPLE_REJECTED] =
            &onStatus<T, DDS_SAMPLE_REJECTED_STATUS, DAVESampleRejectedStatus, DDS_SampleRejectedStatus,
                      &DDS_DataReaderListener::on_sample_rejected,
                      &DDS_DomainParticipantListener::on_sample_rejected>;
    table.slots[DAVE_PS_LISTENER_LIVELINESS_CHANGED] =
            &onStatus<T, DDS_LIVELINESS_CHANGED_STATUS, DAVEReaderLivelinessChangedStatus, DDS_LivelinessChangedStatus,
                      &DDS_DataReaderListener::on_liveliness_changed,
                      &DDS_DomainParticipantListener::on_liveliness_changed>;
    table.slots[DAVE_PS_LISTENER_SAMPLE_LOST] =
            &onStatus<T, DDS_SAMPLE_LOST_STATUS, DAVESampleLostStatus, DDS_SampleLostStatus, &DDS_DataReaderListener::on_sample_lost,
                      &DDS_DomainParticipantListener::on_sample_lost>;
    table.slots[DAVE_PS_LISTENER_SUBSCRIPTION_MATCHED] =
            &onStatus<T, DDS_SUBSCRIPTION_MATCHED_STATUS, DAVESubscriptionMatchedStatus, DDS_SubscriptionMatchedStatus,
                      &DDS_DataReaderListener::on_subscription_matched,
                      &DDS_DomainParticipantListener::on_subscription_matched>;
    if (T != Target::Reader) {
        table.slots[DAVE_PS_LISTENER_DATA_ON_READERS] = &onDataOnReaders<T>;
    }
    return table;
}

/* The reader statuses that need a callback, in the listener's member order (the order the check
 * reports them in), with the line logged for the first one missing. */
struct MaskRule {
    DDS_StatusMask bit;
    bool (*hasCallback)(const DDS_DataReaderListener &);
    const char *text;
};

const MaskRule kMaskRules[] = {
        {DDS_REQUESTED_DEADLINE_MISSED_STATUS,
         [](const DDS_DataReaderListener &l) { return l.on_requested_deadline_missed != nullptr; },
         "DDS_REQUESTED_DEADLINE_MISSED_STATUS is set in status mask, but on_requested_deadline_missed in listener is "
         "NULL\n"},
        {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
         [](const DDS_DataReaderListener &l) { return l.on_requested_incompatible_qos != nullptr; },
         "DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS is set in status mask, but on_requested_incompatible_qos in listener "
         "is NULL\n"},
        {DDS_SAMPLE_REJECTED_STATUS, [](const DDS_DataReaderListener &l) { return l.on_sample_rejected != nullptr; },
         "DDS_SAMPLE_REJECTED_STATUS is set in status mask, but on_sample_rejected in listener is NULL\n"},
        {DDS_LIVELINESS_CHANGED_STATUS,
         [](const DDS_DataReaderListener &l) { return l.on_liveliness_changed != nullptr; },
         "DDS_LIVELINESS_CHANGED_STATUS is set in status mask, but on_liveliness_changed in listener is NULL\n"},
        {DDS_DATA_AVAILABLE_STATUS, [](const DDS_DataReaderListener &l) { return l.on_data_available != nullptr; },
         "DDS_DATA_AVAILABLE_STATUS is set in status mask, but on_data_available in listener is NULL\n"},
        {DDS_SUBSCRIPTION_MATCHED_STATUS,
         [](const DDS_DataReaderListener &l) { return l.on_subscription_matched != nullptr; },
         "DDS_SUBSCRIPTION_MATCHED_STATUS is set in status mask, but on_subscription_matched in listener is NULL\n"},
        {DDS_SAMPLE_LOST_STATUS, [](const DDS_DataReaderListener &l) { return l.on_sample_lost != nullptr; },
         "DDS_SAMPLE_LOST_STATUS is set in status mask, but on_sample_lost in listener is NULL\n"},
};

}  // namespace

extern "C" {

const DAVEPsListener DDS_DataReader_PRESENTATION_LISTENER = makeTable<Target::Reader>();
const DAVEPsListener DDS_Subscriber_PRESENTATION_LISTENER = makeTable<Target::Subscriber>();
const DAVEPsListener DDS_DomainParticipant_READER_PRESENTATION_LISTENER = makeTable<Target::Participant>();

DDS_Boolean DDS_DataReader_check_listener_maskI(const DDS_DataReaderListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn_if_mask_none)
{
    if (listener != nullptr && mask == DDS_STATUS_MASK_NONE && warn_if_mask_none) {
        DDSLog_warn(kSubmodule, VOX_LOG_LISTENER_MASK_NONE_WARN);
        return DDS_BOOLEAN_TRUE;
    }
    if (listener == nullptr || mask == DDS_STATUS_MASK_NONE) {
        return DDS_BOOLEAN_TRUE;
    }
    for (const MaskRule &rule : kMaskRules) {
        if ((mask & rule.bit) != 0 && !rule.hasCallback(*listener)) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s", rule.text);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_Subscriber_check_listener_maskI(const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                                DDS_Boolean warn_if_mask_none)
{
    if (listener == nullptr || mask == DDS_STATUS_MASK_NONE) {
        // Passes, with the reader check's warning for a listener without statuses.
        return DDS_DataReader_check_listener_maskI(listener != nullptr ? &listener->as_datareaderlistener : nullptr,
                                                   mask, warn_if_mask_none);
    }
    if ((mask & DDS_DATA_ON_READERS_STATUS) != 0 && listener->on_data_on_readers == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "DDS_DATA_ON_READERS_STATUS is set in status mask, but on_data_on_readers in "
                                 "listener is NULL\n");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DataReader_check_listener_maskI(&listener->as_datareaderlistener, mask, DDS_BOOLEAN_FALSE);
}

}  // extern "C"
