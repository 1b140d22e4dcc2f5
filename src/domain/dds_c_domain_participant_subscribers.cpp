/* The participant as the factory of its subscribers: creation (disabled, then enabled when the
 * entity-factory policy autoenables), deletion, the implicit subscriber and the reader shortcuts
 * through it, the listing of subscribers and their lookup by name. */
#include "domain/dds_c_entity_hooks.hpp"
#include <cstring>
#include "domain/dds_c_entity_monitoring.h"
#include <string>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_full_name.hpp"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "subscription/dds_c_subscription_impl.h"
#include "subscription/dds_c_subscription_local.hpp"
#include "zizo/zizo_raii.hpp"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

DDS_Entity *entityOf(DDS_DomainParticipant *participant)
{
    // The cast relies on the entity part lying at the very start of the participant record. Moving
    // it would make the lock and unlock calls in the lookup by name work on the wrong memory.
    return reinterpret_cast<DDS_Entity *>(participant);
}

/* The subscriber when it is a subscriber of this participant. */
bool belongsTo(DDS_Subscriber *subscriber, DDS_DomainParticipant *participant)
{
    // Reads through the subscriber without a null test, so the caller has to rule out null first,
    // as the deletion below does.
    return subscriber->entity._participant == participant;
}

}  // namespace

extern "C" {

// Makes the subscriber but never enables it: need_enable tells the caller whether that step is
// still due. This lets the implicit subscriber be created under a lock and enabled after the lock
// is released. Each refusal is logged and, up to the hooks, returns null at once.
DDS_Subscriber *DDS_DomainParticipant_create_subscriber_disabledI(DDS_DomainParticipant *self,
                                                                  DDS_Boolean *need_enable,
                                                                  const DDS_SubscriberQos *qos,
                                                                  const DDS_SubscriberListener *listener,
                                                                  DDS_StatusMask mask)
{
    // Cleared before any check, so a caller that reads the flag after a refusal finds FALSE and
    // not a stale value.
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return nullptr;
    }
    if (!DDS_Subscriber_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    DDS_SubscriberQos resolved = DDS_SUBSCRIBER_QOS_DEFAULT;
    // Initialized even when the caller brings its own QoS, because the hooks below are handed this
    // record and the copy function as well. From here on each way out has to finalize it.
    DDS_SubscriberQos_initialize(&resolved);
    // The default is recognized by its address, not by its contents. A caller passing its own copy
    // of DDS_SUBSCRIBER_QOS_DEFAULT is taken to have given explicit values, and the participant's
    // default is then not consulted.
    if (qos == &DDS_SUBSCRIBER_QOS_DEFAULT) {
        if (redevadi::subscription::participantDefaultSubscriberQos(self, &resolved) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "default subscriber QoS");
            DDS_SubscriberQos_finalize(&resolved);
            return nullptr;
        }
        // From here qos may point into the local record, so that record must outlive both the
        // consistency check and the creation.
        qos = &resolved;
    }
    // The factory's create hooks see the resolved QoS and copies of the listener and mask.
    dds::hooks::Create<DDS_Subscriber, DDS_SubscriberQos, DDS_SubscriberListener, DDS_DomainParticipant *> hooks(
            dds::hooks::of(self), dds::hooks::kSubscriber, self);
    hooks.before(qos, &resolved, DDS_SubscriberQos_copy, listener, dds::hooks::noopSubscriberListener(), mask);
    DDS_Subscriber *subscriber = nullptr;
    // The first condition that fails decides, and the later ones are not evaluated: after a veto
    // the QoS is not checked for consistency and nothing is created. No branch returns, so the
    // clean-up and the after hooks below are reached in each case.
    if (!hooks.copied()) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "qos");
    } else if (hooks.veto() != 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "subscriber");
    } else if (!DDS_SubscriberQos_is_consistentI(qos, self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
    } else {
        // The flag from the protocol policy travels separately from the QoS. A subscriber whose
        // vendor_specific_entity is set is later left out by the listing of subscribers.
        subscriber = DDS_Subscriber_createI(need_enable, self, qos, qos->protocol.vendor_specific_entity, listener,
                                            mask, 0, DDS_DomainParticipant_get_monitoring_listenerI(self), worker);
        if (subscriber == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "subscriber");
        }
    }
    // Must stay after the creation, since qos can still refer to this record until then.
    DDS_SubscriberQos_finalize(&resolved);
    // Runs with null too when the creation was refused or failed. The caller receives what this
    // call returns, not the local pointer directly.
    return hooks.after(subscriber);
}

// Creates in three steps: make the subscriber disabled, report it to monitoring, then enable it if
// asked to. When needEnable comes back FALSE the subscriber is returned as created and enabling it
// is left to the application.
DDS_Subscriber *DDS_DomainParticipant_create_subscriber(DDS_DomainParticipant *self, const DDS_SubscriberQos *qos,
                                                        const DDS_SubscriberListener *listener, DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "Su");
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber_disabledI(self, &needEnable, qos, listener, mask);
    if (subscriber != nullptr) {
        // Reported before the enabling step, so monitoring gets to know the entity before it can
        // become active, and also when the enabling then fails and the subscriber is deleted
        // again.
        DDS_MONITORING_CALL_HOOK(self, subscriber_create_after, &subscriber->entity);
    }
    if (subscriber != nullptr && needEnable) {
        const DDS_ReturnCode_t rc = DDS_Entity_enable(&subscriber->entity);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "Subscriber with error code %d",
                                     rc);
            // The caller gets null and would have no handle to clean up with, so the subscriber is
            // deleted here. The outcome of that deletion is not passed on.
            DDS_DomainParticipant_delete_subscriber(self, subscriber);
            return nullptr;
        }
    }
    return subscriber;
}

// Only the null checks happen outside the hooks. The ownership test, the legality test, the
// destruction and the reset of the implicit pointer all sit in the lambda, so a veto that skips
// the lambda also leaves the implicit pointer as it was.
DDS_ReturnCode_t DDS_DomainParticipant_delete_subscriber(DDS_DomainParticipant *self, DDS_Subscriber *subscriber)
{
    // Inside a lambda __func__ would name the lambda's call operator, so the name is taken here
    // and handed to the log calls that accept an operation.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (self == nullptr || subscriber == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "subscriber");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_e, "Su");
    // Determined up front, while the subscriber still exists, and used after the destruction has
    // been tried.
    const bool implicit = DDS_DomainParticipant_is_implicit_subscriberI(self, subscriber);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // The factory's delete hooks run around every refusal too: a veto skips the checks. The
    // ownership test comes before the legality test (a subscriber of another participant deleted
    // from a callback is PRECONDITION_NOT_MET).
    return dds::hooks::around(
            dds::hooks::of(self), dds::hooks::deleteSlot(dds::hooks::kSubscriber),
            [&] {
                if (!belongsTo(subscriber, self)) {
                    DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "subscriber");
                    return DDS_RETCODE_PRECONDITION_NOT_MET;
                }
                if (!DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, &subscriber->entity,
                                                               worker, DDS_BOOLEAN_TRUE)) {
                    DDSLog_warnFor(operation, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
                    DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "subscriber");
                    return DDS_RETCODE_ILLEGAL_OPERATION;
                }
                // Has to precede the destruction, because the hook is given the entity itself and
                // needs it intact.
                DDS_MONITORING_CALL_HOOK(self, subscriber_delete_before, &subscriber->entity);
                // The destruction is passed as a callable, so the monitoring side decides when it
                // runs. The code that comes back is the result of the whole deletion.
                const DDS_ReturnCode_t result = VOX_Monitoring_destroyMonitoredEntityI(
                        &subscriber->entity, [subscriber] { return DDS_Subscriber_destroyI(subscriber); });
                if (result != DDS_RETCODE_OK) {
                    DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "subscriber");
                } else {
                    DDSLog_messageFor(operation, VOX_LOG_BIT_LOCAL, kSubmodule, DDS_LOG_DELETE_SUBSCRIBER);
                }
                /* A subscriber the core kept (readers left) is no longer the implicit one either:
                 * the next shortcut makes a new implicit subscriber. */
                if (implicit) {
                    // Reached after a failed destruction as well as a successful one, but not
                    // after an ownership or legality refusal, which return earlier and keep the
                    // pointer.
                    DDS_DomainParticipant_set_implicit_subscriber_nullI(self);
                }
                return result;
            },
            self, subscriber);
}

// Returns the implicit subscriber, making it on demand, and leaves enabling to the caller. The
// first successful call with create set reports created TRUE, and a second one returns the same
// pointer with created and need_enable both FALSE. With create FALSE it is a mere look that may
// return null.
DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriberI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                               DDS_Boolean *need_enable, DDS_Boolean create)
{
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Answers without entering the table area, which keeps the common case cheap once the
    // subscriber exists.
    if (!create || self->implicit_subscriber != nullptr) {
        return static_cast<DDS_Subscriber *>(self->implicit_subscriber);
    }
    /* Created under the table area with a second look inside it, so that two first requests make
     * one implicit subscriber. */
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // Held by scope until the function returns, so it covers the whole creation and is released on
    // each path, also when the creation fails.
    vox::zizo::AreaGuard guard(worker, self->concurrency.table_ea);
    if (self->implicit_subscriber == nullptr) {
        const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_IMPLICIT_SUBSCRIBER);
        // Passing the address of DDS_SUBSCRIBER_QOS_DEFAULT is what selects the participant's own
        // default QoS. The implicit subscriber gets no listener and an empty mask.
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber_disabledI(
                self, need_enable, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        // A failed creation stores null again, so the next request simply tries once more.
        self->implicit_subscriber = subscriber;
        if (subscriber != nullptr && created != nullptr) {
            *created = DDS_BOOLEAN_TRUE;
        }
    }
    return static_cast<DDS_Subscriber *>(self->implicit_subscriber);
}

// The variant that hands out an enabled subscriber where enabling is due. It relies on the two
// flags of the internal function to know whether this call did the creating.
DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (self->implicit_subscriber != nullptr) {
        return static_cast<DDS_Subscriber *>(self->implicit_subscriber);
    }
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_get_implicit_subscriberI(self, &created, &needEnable, DDS_BOOLEAN_TRUE);
    // Only the call that created the subscriber enables it. One that found it already made gets
    // created FALSE and skips this step. The table area is no longer held by the internal function
    // at this point.
    if (subscriber != nullptr && created && needEnable) {
        const DDS_ReturnCode_t rc = DDS_Entity_enable(&subscriber->entity);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                     "Implicit subscriber with error code %d", rc);
            DDS_DomainParticipant_delete_subscriber(self, subscriber);
            // The deletion clears the pointer only when it gets past its own checks and hooks.
            // Clearing it here as well covers a refused deletion, so that the next request makes a
            // new subscriber and does not return the one that failed to enable.
            DDS_DomainParticipant_set_implicit_subscriber_nullI(self);
            return nullptr;
        }
    }
    return subscriber;
}

DDS_Boolean DDS_DomainParticipant_is_implicit_subscriberI(DDS_DomainParticipant *self, DDS_Subscriber *subscriber)
{
    // A null subscriber gives FALSE even when the participant has no implicit subscriber, where a
    // bare comparison of two null pointers would have said TRUE.
    return self != nullptr && subscriber != nullptr && self->implicit_subscriber == subscriber ? DDS_BOOLEAN_TRUE
                                                                                               : DDS_BOOLEAN_FALSE;
}

// Only forgets the pointer. Destroying the subscriber is up to the caller.
void DDS_DomainParticipant_set_implicit_subscriber_nullI(DDS_DomainParticipant *self)
{
    if (self != nullptr) {
        self->implicit_subscriber = nullptr;
    }
}

// Lists the application's subscribers while all groups are locked. A sequence that owns its memory
// is grown to fit, a loaned one is filled as far as it goes. With a loaned maximum of 2 and three
// subscribers, the first two are stored and OUT_OF_RESOURCES is returned.
DDS_ReturnCode_t DDS_DomainParticipant_get_subscribers(DDS_DomainParticipant *self, DDS_SubscriberSeq *subscribers)
{
    if (self == nullptr || subscribers == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "subscribers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_SUBSCRIBERS);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    DAVEPsService *service = self->service.service;
    if (worker == nullptr || service == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, worker == nullptr ? "worker" : "service");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const bool owned = DDS_SubscriberSeq_has_ownership(subscribers);
    DDS_Long maximum = DDS_SubscriberSeq_get_maximum(subscribers);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Keeps the set of groups unchanged between the count and the walk. Once the lock is held,
    // errors are recorded in result instead of returned, so that control always reaches the unlock
    // at the end.
    if (!DAVEPsService_lockAllGroups(service, &reason, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const DDS_Long count = DAVEPsService_getUserGroupCount(service, 1);
    // Only memory the sequence owns may be resized. An owned maximum of 4 with 6 subscribers grows
    // to 6, while a maximum of 8 is kept.
    if (owned && maximum < count) {
        if (!DDS_SubscriberSeq_set_maximum(subscribers, count)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "maximum");
            result = DDS_RETCODE_ERROR;
        }
        // Read back from the sequence, as the loop below checks against the real capacity and not
        // the requested one.
        maximum = DDS_SubscriberSeq_get_maximum(subscribers);
    }
    DAVEPsServiceIterator *iterator = nullptr;
    if (result == DDS_RETCODE_OK) {
        iterator = DAVEPsService_getIterator(service, &reason, DAVE_PS_SERVICE_ITERATOR_READER_GROUPS, worker);
        if (iterator == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "iterator");
            result = DDS_RETCODE_ERROR;
        }
    }
    if (iterator != nullptr) {
        // Drops what the sequence held before, so the result is not appended to earlier entries.
        DDS_SubscriberSeq_set_length(subscribers, 0);
        DDS_Long length = 0;
        while (DAVEPsGroup *group =
                       DAVEPsService_getNextGroup(service, &reason, iterator, DAVE_PS_GROUP_TYPE_READER, worker)) {
            // The user object is the link from the core's group back to the subscriber that wraps
            // it.
            auto *subscriber = static_cast<DDS_Subscriber *>(DAVEPsGroup_getUserObject(group));
            // A group without this link ends the walk with an error. The subscribers stored before
            // it remain in the sequence.
            if (subscriber == nullptr) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "Userdata");
                result = DDS_RETCODE_ERROR;
                break;
            }
            // Builtin groups (the builtin subscriber) are not the application's, nor counted above.
            if (!DDS_Subscriber_isInitialized(subscriber) || subscriber->vendor_specific_entity) {
                continue;
            }
            // Tested after the skipping above, so groups that are not listed take up no room: with
            // a maximum of 2, two application subscribers and a builtin one still give OK.
            if (length >= maximum) {
                if (!owned) {
                    DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                    result = DDS_RETCODE_OUT_OF_RESOURCES;
                } else {
                    // An owned sequence was sized by the count taken under the same lock, so
                    // running out here means that the count and the iterator disagree. That is an
                    // error, not a shortage on the caller's side.
                    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "length inconsistent with max_length");
                    result = DDS_RETCODE_ERROR;
                }
                break;
            }
            // The length is raised first because a reference can be taken only to an element
            // within the current length.
            DDS_SubscriberSeq_set_length(subscribers, length + 1);
            *DDS_SubscriberSeq_get_reference(subscribers, length) = subscriber;
            ++length;
        }
        // Given back before the groups are unlocked, and reached after each break in the loop as
        // well.
        DAVEPsService_returnIterator(service, iterator);
    }
    if (!DAVEPsService_unlockAllGroups(service, &reason, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "unlock");
        // Replaces an earlier result, including OUT_OF_RESOURCES. The sequence keeps whatever was
        // stored.
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// Works from a list taken beforehand, so no group lock from the listing is held while subscribers
// are destroyed. One failure does not stop the others, and the last failing code is returned:
// failure A, success, failure B gives B.
DDS_ReturnCode_t DDS_DomainParticipant_delete_subscribersI(DDS_DomainParticipant *self)
{
    DDS_SubscriberSeq all;
    DDS_SubscriberSeq_initialize(&all);
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_subscribers(self, &all);
    // When the listing failed the length counts as 0, so a partly filled list deletes nothing and
    // the listing's error is returned.
    const DDS_Long length = result == DDS_RETCODE_OK ? DDS_SubscriberSeq_get_length(&all) : 0;
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&all, i);
        // The contained entities go first, because a subscriber that still has readers may be kept
        // by the core. If this step fails, the subscriber itself is not deleted.
        DDS_ReturnCode_t rc = DDS_Subscriber_delete_contained_entities(subscriber);
        if (rc == DDS_RETCODE_OK) {
            rc = DDS_DomainParticipant_delete_subscriber(self, subscriber);
        }
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "subscriber");
            result = rc;
        }
    }
    // Frees the sequence only. Its elements are plain pointers to subscribers, which it does not
    // own.
    DDS_SubscriberSeq_finalize(&all);
    return result;
}

// Searches the application's subscribers one by one in the order they are listed, so with
// duplicate names the first one found is returned. Subscribers that the listing leaves out cannot
// be found by this function.
DDS_Subscriber *DDS_DomainParticipant_lookup_subscriber_by_name(DDS_DomainParticipant *self,
                                                                const char *subscriber_name)
{
    if (self == nullptr || subscriber_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "subscriber_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_es, "Su", subscriber_name);
    // The participant's entity lock is held over both the listing and the comparison of names.
    // Past this point there is no early return, so the unlock below is reached.
    if (DDS_Entity_lock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return nullptr;
    }
    DDS_SubscriberSeq all;
    DDS_SubscriberSeq_initialize(&all);
    DDS_Subscriber *found = nullptr;
    if (DDS_DomainParticipant_get_subscribers(self, &all) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "Subscribers");
    } else {
        DDS_SubscriberQos qos = DDS_SUBSCRIBER_QOS_DEFAULT;
        // One record serves all passes of the loop and is finalized once after it, which is why it
        // needs to be initialized before the first read.
        DDS_SubscriberQos_initialize(&qos);
        const DDS_Long length = DDS_SubscriberSeq_get_length(&all);
        for (DDS_Long i = 0; i < length && found == nullptr; ++i) {
            DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&all, i);
            // A QoS that cannot be read ends the search, and the caller gets null as for a name
            // that is not there.
            if (DDS_Subscriber_get_qos(subscriber, &qos) != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "SubscriberQos");
                break;
            }
            // An unnamed one (no name, or the empty one) never matches.
            if (qos.subscriber_name.name != nullptr && qos.subscriber_name.name[0] != '\0' &&
                std::strcmp(qos.subscriber_name.name, subscriber_name) == 0) {
                found = subscriber;
            }
        }
        DDS_SubscriberQos_finalize(&qos);
    }
    DDS_SubscriberSeq_finalize(&all);
    // A failed unlock is only logged. The subscriber found is still returned.
    if (DDS_Entity_unlock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return found;
}

DDS_DataReader *DDS_DomainParticipant_lookup_datareader_by_name(DDS_DomainParticipant *self,
                                                                const char *datareader_full_name)
{
    if (self == nullptr || datareader_full_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "datareader_full_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_es, "DR", datareader_full_name);
    // The implicit subscriber is read directly and may be null here, so a lookup never creates
    // one. Named subscribers are resolved through the lookup above, which takes the participant's
    // entity lock itself.
    return redevadi::domain::lookupByFullName<DDS_DataReader>(
            datareader_full_name, static_cast<DDS_Subscriber *>(self->implicit_subscriber),
            [self](const char *name) { return DDS_DomainParticipant_lookup_subscriber_by_name(self, name); },
            DDS_Subscriber_lookup_datareader_by_name, kSubmodule, "Parse data reader full name: ",
            "Found more than two names in the data reader full name.\nExpected a maximum of two: "
            "<subscriber_name>::<reader_name>");
}

// The first reader made this way also creates the implicit subscriber and enables it if needed. If
// the reader then fails, that subscriber stays in place for the next call.
DDS_DataReader *DDS_DomainParticipant_create_datareader(DDS_DomainParticipant *self, DDS_TopicDescription *topic_description,
                                                        const DDS_DataReaderQos *qos,
                                                        const DDS_DataReaderListener *listener, DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "DR");
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_implicit_subscriber(self);
    if (subscriber == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "implicit subscriber");
        return nullptr;
    }
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, topic_description, qos, listener, mask);
    if (reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "datareader");
    }
    return reader;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_datareader(DDS_DomainParticipant *self, DDS_DataReader *reader)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_e, "DR");
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_implicit_subscriber(self);
    if (subscriber == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "implicit subscriber");
        return DDS_RETCODE_ERROR;
    }
    // The reader is not checked here. The implicit subscriber decides whether it can delete it,
    // and its return code goes to the caller unchanged.
    return DDS_Subscriber_delete_datareader(subscriber, reader);
}

}  // extern "C"
