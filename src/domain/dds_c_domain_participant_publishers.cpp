/* The participant's publishers: creation (disabled, then enabled under autoenable), deletion, the
 * implicit publisher made on first need, the listing of the publishers and their lookup by name.
 *
 * The participant's table area guards the implicit publisher's creation (with a re-test inside
 * it, so concurrent first requests make one). Listing holds the core's lock over all groups from
 * before the count until the iteration ends; publishers still being built are skipped. */
#include "domain/dds_c_entity_hooks.hpp"
#include <cstring>
#include "domain/dds_c_entity_monitoring.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/publication/dds_c_publication_seq.h"
#include "zizo/zizo_worker.h"

namespace {

// Gives the lookup by name the entity base of the participant, which it locks and unlocks.
DDS_Entity *entityOf(DDS_DomainParticipant *self)
{
    return &self->entity;
}

// The result may be null, so the listing, the count and the group locks test it before they call
// into the core.
DAVEPsService *serviceOf(DDS_DomainParticipant *self)
{
    return self->service.service;
}

}  // namespace

extern "C" {

/* ---- Creation ------------------------------------------------------------------------------ */

DDS_Publisher *DDS_DomainParticipant_create_publisher_disabledI(DDS_DomainParticipant *self, DDS_Boolean *need_enable,
                                                                const struct DDS_PublisherQos *qos,
                                                                const struct DDS_PublisherListener *listener,
                                                                DDS_StatusMask mask)
{
    // Cleared before the first check, so each early return leaves the caller with nothing to
    // enable.
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return nullptr;
    }
    // A listener and a mask that do not match are refused before any QoS work or hook runs.
    if (!DDS_Publisher_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    // Serves as storage for the resolved default and is also handed to the create hooks together
    // with the QoS copy function. From here on each return path has to finalize it.
    DDS_PublisherQos defaults;
    DDS_PublisherQos_initialize(&defaults);
    DDS_Publisher *publisher = nullptr;
    // The default is recognised by its address, not by its contents. A caller's own QoS with equal
    // values is used as given, without asking the participant for its default.
    if (qos == &DDS_PUBLISHER_QOS_DEFAULT) {
        if (DDS_Publisher_participant_default_qosI(self, &defaults) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "default publisher QoS");
            DDS_PublisherQos_finalize(&defaults);
            return nullptr;
        }
        qos = &defaults;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // The factory's create hooks see the resolved QoS and copies of the listener and mask.
    dds::hooks::Create<DDS_Publisher, DDS_PublisherQos, DDS_PublisherListener, DDS_DomainParticipant *> hooks(
            dds::hooks::of(self), dds::hooks::kPublisher, self);
    hooks.before(qos, &defaults, DDS_PublisherQos_copy, listener,
                 dds::hooks::noopWriterListener<DDS_PublisherListener>(), mask);
    // From here each refusal logs and leaves publisher null instead of returning, so that the
    // finalize and the closing hook at the end run on every branch. The order matters: the hook's
    // copy and veto come first, then the QoS checks, then the legality check, and creation only
    // when all of them passed.
    if (!hooks.copied()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "qos");
    } else if (hooks.veto() != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "publisher");
    } else if (!DDS_PublisherQos_is_consistentI(qos, self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_QOS);
    } else if (!qos->asynchronous_publisher.disable_asynchronous_batch &&
               qos->asynchronous_publisher.asynchronous_batch_blocking_kind != DDS_SEMAPHORE_BLOCKING_KIND) {
        // The blocking kind matters only when asynchronous batching is left on. With
        // disable_asynchronous_batch set, another kind passes.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNSUPPORTED_s, "batch blocking kind");
    } else if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                          DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
    } else {
        // createI reports through need_enable whether the caller still has to enable the
        // publisher. This method does not enable it, which lets the implicit publisher be made
        // inside the table area and enabled after leaving it.
        publisher = DDS_Publisher_createI(need_enable, self, qos, DDS_BOOLEAN_FALSE, listener, mask, 0,
                                          DDS_DomainParticipant_get_monitoring_listenerI(self), worker);
        if (publisher == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "publisher");
        }
    }
    // Has to follow createI, because qos may point at defaults by now.
    DDS_PublisherQos_finalize(&defaults);
    // Runs for failures too, with a null publisher, and its result is what the caller gets.
    return hooks.after(publisher);
}

DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self, const struct DDS_PublisherQos *qos,
                                                      const struct DDS_PublisherListener *listener,
                                                      DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "Pu");
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher_disabledI(self, &needEnable, qos, listener, mask);
    if (publisher != nullptr) {
        // Called before the enable, so the monitoring side hears of the creation before the
        // deletion that a failed enable brings.
        DDS_MONITORING_CALL_HOOK(self, publisher_create_after, &publisher->entity);
    }
    if (publisher != nullptr && needEnable) {
        // The enable happens here only if creation asked for it. Otherwise the publisher is
        // returned disabled and enabling it is left to the application.
        const DDS_ReturnCode_t result = DDS_Entity_enable(&publisher->entity);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                     "Publisher with error code %d\n", result);
            // A publisher that cannot be enabled is not handed out. The result of this deletion is
            // not examined, and the caller gets null either way.
            DDS_DomainParticipant_delete_publisher(self, publisher);
            return nullptr;
        }
    }
    return publisher;
}

/* ---- Deletion ------------------------------------------------------------------------------ */

DDS_ReturnCode_t DDS_DomainParticipant_delete_publisher(DDS_DomainParticipant *self, DDS_Publisher *publisher)
{
    // Inside a lambda __func__ would name the lambda's call operator, so the name is taken out
    // here for the log calls.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (self == nullptr || publisher == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "publisher");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_e, "Pu");
    // Decided before the destroy, so that the comparison does not depend on what the destroy does
    // to the participant's field or to the publisher.
    const bool implicit = self->implicit_publisher == publisher;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // The factory's delete hooks run around every refusal too: a veto skips the checks.
    return dds::hooks::around(
            dds::hooks::of(self), dds::hooks::deleteSlot(dds::hooks::kPublisher),
            [&] {
                // A refusal here or in the next check returns before anything is changed: the
                // publisher lives on, and if it is the implicit one it stays so.
                if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_TRUE,
                                                               &publisher->entity, worker, DDS_BOOLEAN_TRUE)) {
                    DDSLog_warnFor(operation, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
                    DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                        "publisher");
                    return DDS_RETCODE_ILLEGAL_OPERATION;
                }
                // A publisher can be deleted only through the participant that created it; another
                // participant gets DDS_RETCODE_PRECONDITION_NOT_MET.
                if (publisher->entity._participant != self) {
                    DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                        "publisher");
                    return DDS_RETCODE_PRECONDITION_NOT_MET;
                }
                // Must come before the destroy, while the entity can still be handed to the hook.
                DDS_MONITORING_CALL_HOOK(self, publisher_delete_before, &publisher->entity);
                // The destroy is passed as a callable, so the monitoring wrapper decides how it
                // runs around it. The wrapper's result is the result of the deletion.
                const DDS_ReturnCode_t result = VOX_Monitoring_destroyMonitoredEntityI(
                        &publisher->entity, [publisher] { return DDS_Publisher_destroyI(publisher); });
                if (result != DDS_RETCODE_OK) {
                    DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                        "publisher");
                } else {
                    DDSLog_messageFor(operation, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN,
                                      DDS_LOG_DELETE_PUBLISHER);
                }
                /* A publisher the core kept (writers left) is no longer the implicit one either:
                 * the next shortcut makes a new implicit publisher. */
                if (implicit) {
                    self->implicit_publisher = nullptr;
                }
                return result;
            },
            self, publisher);
}

/* ---- The implicit publisher -------------------------------------------------------------- */

DDS_Publisher *DDS_DomainParticipant_get_implicit_publisherI(DDS_DomainParticipant *self, DDS_Boolean *created,
                                                             DDS_Boolean *need_enable, DDS_Boolean create)
{
    // Both outputs are cleared first, so they are true only for the call that really made the
    // publisher.
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr) {
        return nullptr;
    }
    // With create false this is a plain query that may return null. With create true an existing
    // publisher is returned without entering the table area, which keeps the common case cheap.
    if (!create || self->implicit_publisher != nullptr) {
        return static_cast<DDS_Publisher *>(self->implicit_publisher);
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // Two threads may both have seen null above. The first to enter makes the publisher and gets
    // *created true; the second then finds the field set, skips the creation and returns the same
    // publisher with *created false.
    if (!ZIZOWorker_enterExclusiveArea(worker, nullptr, self->entity._ea)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "enter tableEA");
        return nullptr;
    }
    if (self->implicit_publisher == nullptr) {
        // Made disabled on purpose: need_enable goes back to the caller, which does the enabling
        // once the area has been left. If creation fails the field stays null, so the next request
        // tries again.
        self->implicit_publisher = DDS_DomainParticipant_create_publisher_disabledI(
                self, need_enable, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (self->implicit_publisher != nullptr && created != nullptr) {
            *created = DDS_BOOLEAN_TRUE;
        }
    }
    // Read while still inside the area, so the returned pointer is the one that the test above saw
    // or set.
    DDS_Publisher *publisher = static_cast<DDS_Publisher *>(self->implicit_publisher);
    if (!ZIZOWorker_leaveExclusiveArea(worker, nullptr, self->entity._ea)) {
        // A failed leave is logged but does not take back the publisher, which exists by now.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "leave tableEA");
    }
    return publisher;
}

DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The usual path once the publisher exists; it returns before an activity is recorded.
    if (self->implicit_publisher != nullptr) {
        return static_cast<DDS_Publisher *>(self->implicit_publisher);
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_IMPLICIT_PUBLISHER);
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Publisher *publisher = DDS_DomainParticipant_get_implicit_publisherI(self, &created, &needEnable,
                                                                            DDS_BOOLEAN_TRUE);
    // Only the call that created the publisher enables it. A thread that lost the race has created
    // false and returns the shared publisher as it is.
    if (publisher != nullptr && created && needEnable) {
        const DDS_ReturnCode_t result = DDS_Entity_enable(&publisher->entity);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                     "Implicit publisher with error code %d\n", result);
            DDS_DomainParticipant_delete_publisher(self, publisher);
            // The deletion clears this field itself when it gets as far as the destroy, but not
            // when it is refused or vetoed earlier. Clearing it here covers those cases as well,
            // so the next request starts with a new publisher.
            self->implicit_publisher = nullptr;
            return nullptr;
        }
    }
    return publisher;
}

DDS_Boolean DDS_DomainParticipant_is_implicit_publisherI(DDS_DomainParticipant *self, DDS_Publisher *publisher)
{
    // The null test on publisher is needed: without an implicit publisher the field is null, and a
    // null argument would otherwise compare equal to it.
    return self != nullptr && publisher != nullptr && self->implicit_publisher == publisher ? DDS_BOOLEAN_TRUE
                                                                                           : DDS_BOOLEAN_FALSE;
}

// Only forgets the pointer; the publisher itself is neither destroyed nor disabled. Without this
// step a caller that disposes of the publisher by another route would leave a dangling pointer
// behind.
void DDS_DomainParticipant_set_implicit_publisher_nullI(DDS_DomainParticipant *self)
{
    if (self != nullptr) {
        self->implicit_publisher = nullptr;
    }
}

// Having no implicit publisher counts as success, so this can be called again without harm. The
// field is not cleared here, because the deletion does it.
DDS_ReturnCode_t DDS_DomainParticipant_delete_implicit_publisherI(DDS_DomainParticipant *self)
{
    if (self == nullptr || self->implicit_publisher == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_DomainParticipant_delete_publisher(self, static_cast<DDS_Publisher *>(self->implicit_publisher));
}

// Works on a copy of the list: get_publishers has released the group lock by the time the loop
// starts, so the deletions do not run under it. The first failure stops the loop, leaves the
// remaining publishers in place and becomes the result. Publishers that the listing skips are not
// deleted here.
DDS_ReturnCode_t DDS_DomainParticipant_delete_publishersI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_PublisherSeq publishers;
    DDS_PublisherSeq_initialize(&publishers);
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_publishers(self, &publishers);
    // A failed listing may have left some entries in the sequence; a length of 0 keeps them from
    // being used.
    const DDS_Long length = result == DDS_RETCODE_OK ? DDS_PublisherSeq_get_length(&publishers) : 0;
    for (DDS_Long i = 0; i < length && result == DDS_RETCODE_OK; ++i) {
        DDS_Publisher *publisher = *DDS_PublisherSeq_get_reference(&publishers, i);
        // The contained entities go first, because the core keeps a publisher that still has
        // writers.
        result = DDS_Publisher_delete_contained_entities(publisher);
        if (result == DDS_RETCODE_OK) {
            result = DDS_DomainParticipant_delete_publisher(self, publisher);
        }
    }
    DDS_PublisherSeq_finalize(&publishers);
    return result;
}

/* ---- Listing and lookup -------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_DomainParticipant_lock_all_groupsI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // A participant without a core service is reported in the same way as a lock that could not be
    // taken.
    if (serviceOf(self) == nullptr ||
        !DAVEPsService_lockAllGroups(serviceOf(self), &reason, DDS_DomainParticipant_get_workerI(self))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Counterpart of DDS_DomainParticipant_lock_all_groupsI, to be called only after that one returned
// DDS_RETCODE_OK.
DDS_ReturnCode_t DDS_DomainParticipant_unlock_all_groupsI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (serviceOf(self) == nullptr ||
        !DAVEPsService_unlockAllGroups(serviceOf(self), &reason, DDS_DomainParticipant_get_workerI(self))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "unlock");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// A kind of 0 counts the writer groups and 1 the reader groups. Errors also return 0, so the
// result alone does not tell a failure from a participant without groups.
DDS_Long DDS_DomainParticipant_get_user_group_countI(DDS_DomainParticipant *self, DDS_Long group_kind)
{
    if (self == nullptr || (group_kind != 0 && group_kind != 1)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "groupKind");
        return 0;
    }
    DAVEPsService *service = serviceOf(self);
    if (service == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "service");
        return 0;
    }
    return DAVEPsService_getUserGroupCount(service, group_kind == 0 ? DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS
                                                                    : DAVE_PS_SERVICE_ITERATOR_READER_GROUPS);
}

// Fills the caller's sequence with pointers to the live publishers; the publishers are not copied.
// A sequence that owns its memory is grown as needed, while one on loaned memory is filled up to
// its maximum. Once the group lock is held, errors are carried in result instead of returned, so
// that the iterator and the lock are given back on each path.
DDS_ReturnCode_t DDS_DomainParticipant_get_publishers(DDS_DomainParticipant *self, struct DDS_PublisherSeq *publishers)
{
    if (self == nullptr || publishers == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "publishers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_PUBLISHERS);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    DAVEPsService *service = serviceOf(self);
    if (service == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "service");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const bool owned = DDS_PublisherSeq_has_ownership(publishers);
    DDS_Long maximum = DDS_PublisherSeq_get_maximum(publishers);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Taken before the count, so that the number of groups cannot change between sizing the
    // sequence and filling it.
    if (!DAVEPsService_lockAllGroups(service, &reason, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "lock");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const DDS_Long count = DAVEPsService_getUserGroupCount(service, DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS);
    DAVEPsServiceIterator *iterator = nullptr;
    // The count is an upper bound, because it includes groups that the loop skips. With 5 writer
    // groups, one of them still being built and one vendor specific, the sequence gets room for 5
    // and ends with length 3.
    if (owned && maximum < count) {
        if (!DDS_PublisherSeq_set_maximum(publishers, count)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "maximum");
            result = DDS_RETCODE_ERROR;
        }
        // Read again because the fill loop below compares against it.
        maximum = DDS_PublisherSeq_get_maximum(publishers);
    }
    if (result == DDS_RETCODE_OK) {
        iterator = DAVEPsService_getIterator(service, &reason, DAVE_PS_SERVICE_ITERATOR_WRITER_GROUPS, worker);
        if (iterator == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "iterator");
            result = DDS_RETCODE_ERROR;
        }
    }
    if (result == DDS_RETCODE_OK) {
        // Drops the entries the caller had in the sequence. When growing it or getting the
        // iterator failed, this line is not reached and they stay.
        DDS_PublisherSeq_set_length(publishers, 0);
        DDS_Long length = 0;
        for (;;) {
            DAVEPsGroup *group =
                    DAVEPsService_getNextGroup(service, &reason, iterator, DAVE_PS_GROUP_TYPE_WRITER, worker);
            if (group == nullptr) {
                break;
            }
            DDS_Publisher *publisher = DDS_Publisher_get_facadeI(group);
            // A writer group without its publisher object ends the listing with an error, and the
            // entries found before it remain in the sequence.
            if (publisher == nullptr) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s\n",
                                         "Userdata");
                result = DDS_RETCODE_ERROR;
                break;
            }
            // Skipped groups do not use up a place, so the list has no gaps.
            if (!DDS_Publisher_isInitialized(publisher) || publisher->vendor_specific_entity) {
                continue;
            }
            if (length < maximum) {
                ++length;
                // The length is raised first, because the reference taken next must lie within the
                // current length.
                DDS_PublisherSeq_set_length(publishers, length);
                *DDS_PublisherSeq_get_reference(publishers, length - 1) = publisher;
            } else if (!owned) {
                DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                // Loaned memory cannot be grown. With a maximum of 2 and 3 publishers, the caller
                // gets the first 2 along with DDS_RETCODE_OUT_OF_RESOURCES.
                result = DDS_RETCODE_OUT_OF_RESOURCES;
                break;
            } else {
                // An owned sequence has room for every counted group, so this branch means that
                // the iteration gave more groups than the count taken under the same lock.
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                                 "length inconsistent with max_length");
                result = DDS_RETCODE_ERROR;
                break;
            }
        }
        // The iterator goes back while the groups are still locked, also after an error inside the
        // loop.
        DAVEPsService_returnIterator(service, iterator);
    }
    if (!DAVEPsService_unlockAllGroups(service, &reason, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "unlock");
        // A failed unlock overrides an earlier result, even when the sequence has been filled
        // completely.
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

DDS_Publisher *DDS_DomainParticipant_lookup_publisher_by_name(DDS_DomainParticipant *self,
                                                             const char *publisher_name)
{
    if (self == nullptr || publisher_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "publisher_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_es, "Pu", publisher_name);
    // The participant stays locked over the listing and the comparisons. The group lock is taken
    // and released inside it by get_publishers, so the order is entity first, groups second.
    if (DDS_Entity_lock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOCK_ENTITY_FAILURE);
        return nullptr;
    }
    DDS_Publisher *found = nullptr;
    // Starts empty and is finalized here, so get_publishers can grow it to the size needed.
    DDS_PublisherSeq publishers;
    DDS_PublisherSeq_initialize(&publishers);
    // One QoS object is reused for all publishers: each get_qos overwrites the last one, and a
    // single finalize at the end releases it.
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    if (DDS_DomainParticipant_get_publishers(self, &publishers) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "Publishers");
    } else {
        const DDS_Long length = DDS_PublisherSeq_get_length(&publishers);
        // Stops at the first match, so if two publishers share a name the one listed first is
        // returned. Names are compared exactly, including case.
        for (DDS_Long i = 0; i < length && found == nullptr; ++i) {
            DDS_Publisher *publisher = *DDS_PublisherSeq_get_reference(&publishers, i);
            if (DDS_Publisher_get_qos(publisher, &qos) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "PublisherQos");
                // A QoS that cannot be read ends the search with null, even if a later publisher
                // would have matched.
                break;
            }
            // An unnamed one (no name, or the empty one) never matches.
            if (qos.publisher_name.name != nullptr && qos.publisher_name.name[0] != '\0' &&
                std::strcmp(qos.publisher_name.name, publisher_name) == 0) {
                found = publisher;
            }
        }
    }
    // Reached on success and failure alike, since nothing returns between the lock and this point.
    // A failed unlock is logged and does not change the result.
    if (DDS_Entity_unlock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    DDS_PublisherQos_finalize(&qos);
    DDS_PublisherSeq_finalize(&publishers);
    return found;
}

}  // extern "C"
