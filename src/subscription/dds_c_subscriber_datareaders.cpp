/* The subscriber as the factory of its readers: the default reader QoS, creation and deletion,
 * lookup and listing, group access and notification, and the subscriber's listener. */
#include "domain/dds_c_entity_hooks.hpp"
#include "subscription/dds_c_subscription_local.hpp"
#include "domain/dds_c_entity_monitoring.h"
#include "common/dds_activity.h"

#include <algorithm>
#include <mutex>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "dave/service/dave_group.h"
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "osapi/osapi_heap.h"
#include "topic/dds_c_topic_impl.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/subscription/dds_c_subscriber_instance_state.h"

using redevadi::subscription::kSubmodule;

namespace redevadi::subscription {

DDS_ReturnCode_t participantDefaultSubscriberQos(DDS_DomainParticipant *participant, DDS_SubscriberQos *qos)
{
    return DDS_DomainParticipant_get_default_subscriber_qos(participant, qos);
}

// initializeDefaultReaderQos uses this to seed the subscriber's own defaults, so what the
// participant answers at that moment is the starting point; later changes to the participant's
// defaults do not pass through here by themselves.
DDS_ReturnCode_t participantDefaultReaderQos(DDS_DomainParticipant *participant, DDS_DataReaderQos *qos)
{
    return DDS_DomainParticipant_get_default_datareader_qos(participant, qos);
}

// Returns false with the field untouched when the allocation fails. When a later step fails it
// also returns false, but the structure already belongs to the subscriber, so the caller gives it
// back through finalizeDefaultReaderQos.
bool initializeDefaultReaderQos(DDS_Subscriber *self, DDS_DomainParticipant *participant)
{
    auto *qos = static_cast<DDS_DataReaderQos *>(VOXOsapiHeap_malloc(sizeof(DDS_DataReaderQos)));
    if (qos == nullptr) {
        return false;
    }
    // The heap hands out raw bytes, so the default constant is copied over them before the
    // initialize call. The same pair of steps opens each local QoS structure further down.
    std::memcpy(qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(*qos));
    DDS_DataReaderQos_initialize(qos);
    // The pointer is stored before the two steps that can fail, so that no failure path here has
    // to free it.
    self->default_datareader_qos = qos;
    // The short circuit keeps the order: the profile is consulted only after the participant's
    // values are in place, and not at all when those could not be read.
    return participantDefaultReaderQos(participant, qos) == DDS_RETCODE_OK && inheritDefaultProfile(self);
}

// Finalize comes before free because the QoS may own memory of its own that freeing the outer
// structure would lose. The pointer is then cleared, so a second call finds NULL and does nothing.
void finalizeDefaultReaderQos(DDS_Subscriber *self)
{
    if (self->default_datareader_qos != nullptr) {
        DDS_DataReaderQos_finalize(self->default_datareader_qos);
        VOXOsapiHeap_free(self->default_datareader_qos);
        self->default_datareader_qos = nullptr;
    }
}

}  // namespace redevadi::subscription

namespace {

/* The subscriber's internal instance-state readers take their responses by loan in their own
 * data-available listener, on the thread that received them, and give the loan back before the
 * listener returns. A deletion that meets such a loan is not an application's outstanding loan:
 * the listener is detached (no new call starts) and the loan awaited, for a bounded time. */
void settleInternalListenerLoans(DDS_Subscriber *self, DDS_DataReader *reader)
{
    // Both internal readers are compared by address. Any other reader leaves at once, so an
    // application's outstanding loan is not waited for and is refused straight away in
    // deleteReaderUnhooked.
    if (reader != DDS_Subscriber_getInstanceStateReaderI(self, DDS_BOOLEAN_FALSE) &&
        reader != DDS_Subscriber_getInstanceStateReaderI(self, DDS_BOOLEAN_TRUE)) {
        return;
    }
    // With no loan out there is nothing to await, and the listener stays attached while the
    // remaining deletion checks run.
    if (DAVEPsReader_getLoanCount(reader->pres_reader) == 0) {
        return;
    }
    (void) DDS_DataReader_set_listener(reader, nullptr, DDS_STATUS_MASK_NONE);
    // The steady clock is used so that a change of the wall clock cannot stretch or cut the ten
    // seconds. Running out of time is not reported from here: deleteReaderUnhooked counts the
    // loans again and refuses the deletion if one is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (DAVEPsReader_getLoanCount(reader->pres_reader) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Dereferences the subscriber, so callers test it for NULL first.
ZIZOWorker *workerOf(DDS_Subscriber *self)
{
    return DDS_DomainParticipant_get_workerI(self->entity._participant);
}

// Asks the participant about the subscriber's own _ea. Lookups, listing and the operations run by
// onEnabledSubscriber use this form; those that make readers or delete the contained ones use
// legalOnTable instead. The refusal is logged here, so callers just return their failure value.
bool legalOnSubscriber(DDS_Subscriber *self, ZIZOWorker *worker)
{
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return false;
    }
    return true;
}

// The counterpart of legalOnSubscriber for changes to the set of readers: no _ea is passed and the
// flag after it is true. DDS_Subscriber_delete_datareader puts the same question itself because it
// must also name the reader's entity.
bool legalOnTable(DDS_Subscriber *self, ZIZOWorker *worker)
{
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, nullptr, DDS_BOOLEAN_TRUE, nullptr,
                                                   worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return false;
    }
    return true;
}

/* The topics whose readers the builtin subscriber holds. */
bool isBuiltinTopic(const char *name)
{
    // The match is exact and case-sensitive, and the name must not be NULL. The service request
    // and instance state topics are deliberately not in this list, since the lookups below give
    // each of them its own path.
    for (const char *builtin : {DDS_PARTICIPANT_TOPIC_NAME_VALUE, DDS_PUBLICATION_TOPIC_NAME_VALUE,
                                DDS_SUBSCRIPTION_TOPIC_NAME_VALUE, DDS_TOPIC_TOPIC_NAME_VALUE}) {
        if (std::strcmp(name, builtin) == 0) {
            return true;
        }
    }
    return false;
}

/* Builtin readers made on demand are made one at a time: a second lookup of the same topic
 * finds the first one's reader. */
std::mutex &builtinReaderMutex()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction happen once even when several threads arrive together. The one mutex serves the
    // whole process, so on-demand creation for different subscribers is serialized as well.
    static std::mutex mutex;
    return mutex;
}

/* Calls `visit` for each initialized reader of the subscriber until it answers false. */
template <typename Visit>
bool forEachReader(DDS_Subscriber *self, ZIZOWorker *, Visit visit)
{
    DAVEPsGroupIterator *iterator = nullptr;
    int32_t count = 0;
    // False means that the walk never began and nothing was visited; the iterator must then not be
    // ended. A visitor that stops early still yields true.
    if (DDS_Subscriber_begin_get_datareadersI(self, &iterator, &count) != DDS_RETCODE_OK) {
        return false;
    }
    // No result pointer is passed, so the end of the list and a failure part way look the same
    // here: both end the loop.
    while (DDS_DataReader *reader = DDS_Subscriber_get_next_readerI(self, nullptr, iterator, DDS_BOOLEAN_FALSE, 0, 0,
                                                                   0)) {
        // The core's group can already offer a reader whose DDS side is not finished. Its fields
        // must not be handed to the visitor yet.
        if (!reader->initialized) {
            continue;
        }
        if (!visit(reader)) {
            // Leaves the loop rather than the function, because the iterator that was begun above
            // still has to be ended.
            break;
        }
    }
    DDS_Subscriber_end_get_datareadersI(self, iterator);
    return true;
}

/* Every reader of the subscriber's core group that is made, meta readers included (the
 * application's listing leaves those out; deleting the contained entities must not). */
DDS_ReturnCode_t everyReader(DDS_Subscriber *self, std::vector<DDS_DataReader *> *readers)
{
    DAVEPsGroupIterator *iterator = nullptr;
    // The readers are gathered into a vector and the iterator closed before the caller acts on
    // them. Deleting a reader inside the walk would change the very group that the iterator is
    // stepping through.
    DDS_ReturnCode_t result = DDS_Subscriber_begin_get_datareadersI(self, &iterator, nullptr);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // Each step rewrites the result, so after the loop it tells a normal end of the list from a
    // step that failed.
    while (DDS_DataReader *reader = DDS_Subscriber_get_next_readerI(self, &result, iterator, DDS_BOOLEAN_FALSE, 0, 0,
                                                                   0)) {
        // The acquire load pairs with a release store of the flag: a thread that sees it set
        // through such a store also sees the fields written before it.
        if (__atomic_load_n(&reader->initialized, __ATOMIC_ACQUIRE)) {
            readers->push_back(reader);
        }
    }
    const DDS_ReturnCode_t ended = DDS_Subscriber_end_get_datareadersI(self, iterator);
    // A failure of the walk wins over that of the closing call. If a step failed and the close
    // succeeded, the caller still learns of the failed step and does not take a partial list for a
    // full one.
    return result != DDS_RETCODE_OK ? result : ended;
}

/* The first initialized reader whose name, as `nameOf` gives it, is `wanted`; NULL when none is. */
template <typename NameOf>
DDS_DataReader *findReader(DDS_Subscriber *self, const char *wanted, const char *wantedName, NameOf nameOf)
{
    // The wanted name's own parameter name is passed in as wantedName, so that the log line names
    // the argument as the public operation's caller knows it.
    if (self == nullptr || wanted == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : wantedName);
        return nullptr;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnSubscriber(self, worker)) {
        return nullptr;
    }
    DDS_DataReader *found = nullptr;
    // The match is exact, and a reader without a name is passed over. When several readers share
    // the name, the first in the iteration order wins, since returning false ends the walk.
    forEachReader(self, worker, [&](DDS_DataReader *reader) {
        const char *name = nameOf(reader);
        if (name != nullptr && std::strcmp(name, wanted) == 0) {
            found = reader;
            return false;
        }
        return true;
    });
    return found;
}

/* NULL self refused with its line (before the caller pushes its activity). */
bool subscriberGiven(const char *function, DDS_Subscriber *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    return true;
}

/* Runs `operation` with this thread's worker once the (given) subscriber is enabled and the call
 * legal; its code is the answer. Lines name `function`. */
template <typename Operation>
DDS_ReturnCode_t onEnabledSubscriber(const char *function, DDS_Subscriber *self, Operation operation)
{
    // The enabled state is tested before legality, so a disabled subscriber gets NOT_ENABLED
    // whatever the thread is doing. After either refusal the operation is not called. The
    // subscriber must already have passed a NULL test.
    if (!DDS_Entity_is_enabled(&self->entity)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnSubscriber(self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return operation(worker);
}

/* Begins or ends (`access`) the enabled subscriber's coherent access; a refusal in the API's
 * return codes. */
DDS_ReturnCode_t groupAccess(const char *function, DDS_Subscriber *self,
                             VOXBoolean (*access)(DAVEPsGroup *, DAVEReturnCode_t *, ZIZOWorker *))
{
    // The reason starts as OK and is read only when the access function answers false. The same
    // lambda serves beginAccess and endAccess, which share one signature and differ just in the
    // pointer given.
    return onEnabledSubscriber(function, self, [self, access](ZIZOWorker *worker) {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        return access(self->pres_subscriber, &reason, worker) ? DDS_RETCODE_OK
                                                               : DDS_ReturnCode_from_presentation_return_codeI(reason);
    });
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos(DDS_Subscriber *self, DDS_DataReaderQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "DR");
    // A NULL topic name asks for the default that is tied to no topic. The name matters only while
    // the default comes from a profile, as the next function shows.
    return DDS_Subscriber_get_default_datareader_qos_w_topic_name(self, qos, nullptr);
}

DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos_w_topic_name(DDS_Subscriber *self, DDS_DataReaderQos *qos,
                                                                        const char *topic_name)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // While the flag is set, the stored copy is bypassed and the profile is resolved again on each
    // call, so two topic names can give two different results. Once the flag is cleared,
    // topic_name has no influence.
    if (self->default_datareader_qos_from_profile) {
        return redevadi::subscription::profileDefaultReaderQos(self, qos, topic_name);
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    // DDS_Subscriber_set_default_datareader_qos overwrites the stored structure under the same
    // entity lock. Copying without it could return a mixture of the old and the new policies.
    const DDS_ReturnCode_t result = DDS_DataReaderQos_copy(qos, self->default_datareader_qos);
    DDS_Entity_unlock(&self->entity);
    return result;
}

DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos(DDS_Subscriber *self, const DDS_DataReaderQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "DR");
    // This local copy is initialized even when the caller's own QoS ends up being used, so the
    // single exit can finalize it without asking which path was taken.
    DDS_DataReaderQos resolved;
    std::memcpy(&resolved, &DDS_DATAREADER_QOS_DEFAULT, sizeof(resolved));
    DDS_DataReaderQos_initialize(&resolved);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The sentinel is recognized by its address, not by its contents. A caller who passes a copy
    // of the constant is treated as having given ordinary values.
    if (qos == &DDS_DATAREADER_QOS_DEFAULT) {
        /* The sentinel stands for the built-in reader defaults, not the participant's. */
        result = DDS_DataReaderQos_get_defaultI(&resolved);
        qos = &resolved;
    }
    // Consistency is judged before the lock is taken and before anything is written, so an
    // inconsistent QoS leaves the stored default and its profile flag as they were.
    if (result == DDS_RETCODE_OK &&
        !DDS_DataReaderQos_is_consistentI(qos, nullptr, self->entity._participant, nullptr)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    }
    if (result == DDS_RETCODE_OK) {
        if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
            result = DDS_RETCODE_ERROR;
        } else {
            result = DDS_DataReaderQos_copy(self->default_datareader_qos, qos);
            if (result == DDS_RETCODE_OK) {
                // Explicit values replace the profile from here on: without this reset the getter
                // would go on resolving the profile and ignore what was just stored. A failed copy
                // leaves the flag alone.
                self->default_datareader_qos_from_profile = DDS_BOOLEAN_FALSE;
            }
            DDS_Entity_unlock(&self->entity);
        }
    }
    DDS_DataReaderQos_finalize(&resolved);
    return result;
}

// Makes the reader but leaves enabling to the caller, who learns through need_enable whether it is
// due. NULL is the answer to each refusal. Refusals up to the legality check return at once; later
// ones run on to the common end, where the local QoS is finalized and the after hook called.
DDS_DataReader *DDS_Subscriber_create_datareader_disabledI(DDS_Subscriber *self, DDS_Boolean *need_enable,
                                                          DDS_TopicDescription *topic_description,
                                                          const DDS_DataReaderQos *qos,
                                                          const DDS_DataReaderListener *listener, DDS_StatusMask mask)
{
    // Cleared before the first check, so a caller that gets NULL never reads a leftover value.
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || topic_description == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : topic_description == nullptr ? "topic" : "qos");
        return nullptr;
    }
    // The listener and mask are judged together before anything is allocated; a mismatch is
    // reported as a bad listener parameter.
    if (!DDS_DataReader_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    // A reader on a content-filtered topic reads its related topic: that one must be a topic.
    DDS_Topic *related = DDS_TopicDescription_is_contentfiltered_topic(topic_description)
                                 ? DDS_ContentFilteredTopic_get_related_topic(
                                           DDS_ContentFilteredTopic_narrow(topic_description))
                                 : DDS_Topic_narrow(topic_description);
    if (related == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED);
        return nullptr;
    }
    // Ownership is compared through the related topic, so a filtered topic is judged by the topic
    // it filters. Participants are compared by pointer: an equal domain or equal settings do not
    // help.
    if (DDS_TopicDescription_get_participant(DDS_Topic_as_topicdescription(related)) != self->entity._participant) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "topic (different participant)");
        return nullptr;
    }
    // Refuses an enabled subscriber paired with a disabled topic. A disabled subscriber skips this
    // test, so an application can build its entities first and enable them later.
    if (DDS_Entity_is_enabled(&self->entity) && !DDS_Entity_is_enabled(DDS_Topic_as_entity(related))) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED_ERROR_s, "topic");
        return nullptr;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnTable(self, worker)) {
        return nullptr;
    }
    DDS_DataReaderQos resolved;
    std::memcpy(&resolved, &DDS_DATAREADER_QOS_DEFAULT, sizeof(resolved));
    DDS_DataReaderQos_initialize(&resolved);
    DDS_DataReader *reader = nullptr;
    bool ready = true;
    // Both sentinels are compared by address and both start from the subscriber's default for this
    // topic name. The name passed is that of the given description, so a filtered topic is looked
    // up under its own name, not the related one.
    if (qos == &DDS_DATAREADER_QOS_DEFAULT || qos == &DDS_DATAREADER_QOS_USE_TOPIC_QOS) {
        ready = DDS_Subscriber_get_default_datareader_qos_w_topic_name(
                        self, &resolved, DDS_TopicDescription_get_name(topic_description)) == DDS_RETCODE_OK;
        if (ready && qos == &DDS_DATAREADER_QOS_USE_TOPIC_QOS) {
            // The topic's policies are laid over the defaults, so policies that a topic does not
            // carry keep their default. If the description does not narrow to a topic, or its QoS
            // cannot be read, the defaults stand as they are.
            DDS_Topic *topic = DDS_Topic_narrow(topic_description);
            DDS_TopicQos topicQos;
            std::memcpy(&topicQos, &DDS_TOPIC_QOS_DEFAULT, sizeof(topicQos));
            DDS_TopicQos_initialize(&topicQos);
            if (topic != nullptr && DDS_Topic_get_qos(topic, &topicQos) == DDS_RETCODE_OK) {
                DDS_DataReaderQos_copy_from_topic_qosI(&resolved, &topicQos);
            }
            DDS_TopicQos_finalize(&topicQos);
        }
        // From here on qos points at real values. The later steps read the structure's contents,
        // which a sentinel address does not supply.
        qos = &resolved;
    }
    // The factory's create hooks see the resolved QoS and copies of the listener and mask.
    dds::hooks::Create<DDS_DataReader, DDS_DataReaderQos, DDS_DataReaderListener, DDS_Subscriber *,
                       DDS_TopicDescription *>
            hooks(dds::hooks::of(self->entity._participant), dds::hooks::kDataReader, self, topic_description);
    // The hook object exists either way because its after call ends the function, but the before
    // hook runs only when there is a resolved QoS to show it.
    if (ready) {
        // The local structure and the copy function are handed over so that the hook has storage
        // of its own and does not write into the caller's const QoS. A failed copy shows up in
        // copied() and is then handled like a QoS that could not be obtained.
        hooks.before(qos, &resolved, DDS_DataReaderQos_copy, listener, dds::hooks::noopReaderListener(), mask);
        ready = hooks.copied();
    }
    // The first condition that holds logs its reason and leaves the reader NULL. The order
    // matters: a veto comes before the checks it is meant to skip, and the QoS is judged only
    // after the before hook has run.
    if (!ready) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "default datareader qos");
    } else if (hooks.veto() != 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "reader");
    } else if (!DDS_DataReaderQos_is_consistentI(qos, nullptr, self->entity._participant, topic_description)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_QOS);
    } else if (DDS_DomainParticipant_get_trust_hooksI() != nullptr &&
               !DDS_DomainParticipant_get_trust_hooksI()->check_local_reader(
                       self->entity._participant, DDS_TopicDescription_get_name(topic_description), self, qos,
                       worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "datareader (not allowed by the security plugins)");
    } else if (!DDS_Subscriber_assertInstanceStatesForReaderI(self, topic_description, qos, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "reader");
    } else {
        reader = DDS_DataReader_createI(need_enable, self, topic_description, qos, listener, mask);
        if (reader == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "reader");
        } else {
            // The log shows the related topic's name, so a reader on a filtered topic is reported
            // under the topic whose data it receives. The NULL test is needed because a
            // std::string cannot be joined with a null pointer.
            const char *name = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(related));
            DDSLog_message(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_ANY_s,
                           (std::string("created reader: topic=") + (name != nullptr ? name : "")).c_str());
        }
    }
    // The QoS handed to DDS_DataReader_createI may be this local structure, so that pointer must
    // not be used beyond this point. The answer goes through the after hook whether or not a
    // reader was made.
    DDS_DataReaderQos_finalize(&resolved);
    return hooks.after(reader);
}

DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic_description,
                                                 const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
                                                 DDS_StatusMask mask)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "DR", dds::topicNameForActivity(topic_description));
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *reader =
            DDS_Subscriber_create_datareader_disabledI(self, &needEnable, topic_description, qos, listener, mask);
    // The monitoring library hears of the reader before it is enabled. If enabling then fails, the
    // deletion below announces its end too, so the two calls stay matched.
    if (reader != nullptr) {
        DDS_MONITORING_CALL_HOOK(self->entity._participant, datareader_create_after, &reader->entity);
    }
    // The flag was set during creation and is not decided here. A caller of the disabledI variant
    // has to make this same enable step itself.
    if (reader != nullptr && needEnable) {
        const DDS_ReturnCode_t rc = DDS_Entity_enable(&reader->entity);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_AUTO_ENABLE_FAILURE);
            // A reader that cannot be enabled is not handed out half working. It goes through the
            // public deletion, with its hooks and checks, and the caller just sees NULL.
            DDS_Subscriber_delete_datareader(self, reader);
            return nullptr;
        }
    }
    return reader;
}

static DDS_ReturnCode_t deleteReaderUnhooked(DDS_Subscriber *self, DDS_DataReader *reader);

DDS_ReturnCode_t DDS_Subscriber_delete_datareader(DDS_Subscriber *self, DDS_DataReader *reader)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Deleting nothing counts as success. The test must stand before the activity line, which
    // reads the reader's topic description.
    if (reader == nullptr) {
        return DDS_RETCODE_OK;
    }
    const char *const function = __func__;  // the lines of the checks below name this operation
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_WITH_TOPIC_es, "DR", dds::topicNameForActivity(reader->topic_description));
    // The factory's delete hooks run around every refusal too: a veto skips the checks. The
    // monitoring library hears of the deletion before them, also of one that is then refused.
    return dds::hooks::around(
            dds::hooks::of(self->entity._participant), dds::hooks::deleteSlot(dds::hooks::kDataReader),
            [&] {
                DDS_MONITORING_CALL_HOOK(self->entity._participant, datareader_delete_before, &reader->entity);
                // A reader of another subscriber is refused before any legality question, and
                // nothing of it is touched. The pointer itself must still be valid, since this
                // reads one of its fields.
                if (reader->subscriber != self) {
                    DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "reader");
                    return DDS_RETCODE_PRECONDITION_NOT_MET;
                }
                // Unlike legalOnTable, this names the reader's entity, so the participant can
                // judge the deletion of this particular reader by the calling thread. The refusal
                // is logged twice: a warning with the cause, then the failed destruction.
                if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, nullptr, DDS_BOOLEAN_TRUE,
                                                               &reader->entity, workerOf(self), DDS_BOOLEAN_TRUE)) {
                    DDSLog_warnFor(function, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
                    DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "reader");
                    return DDS_RETCODE_ILLEGAL_OPERATION;
                }
                return deleteReaderUnhooked(self, reader);
            },
            self, reader);
}

// The part of the deletion inside the hooks: it settles internal loans, refuses while something is
// still held, then destroys. The refusals come before any destruction, so after
// PRECONDITION_NOT_MET the reader is still there and the call can be repeated once the loans or
// conditions are returned.
static DDS_ReturnCode_t deleteReaderUnhooked(DDS_Subscriber *self, DDS_DataReader *reader)
{
    /* Outstanding loans and conditions keep the reader: the core refuses and nothing is freed. */
    settleInternalListenerLoans(self, reader);
    DAVEPsReader *core = reader->pres_reader;
    // Counted after the wait above. For an internal reader a loan left here means that the wait
    // ran out; for any other reader it means samples were not returned.
    if (DAVEPsReader_getLoanCount(core) > 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_PRECONDITION_NOT_MET_s, "outstanding loans");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The three kinds of condition are added and refused together. With 1 read, 0 query and 2
    // index conditions the sum is 3 and the reader stays; all three counts must be 0 to go on.
    if (DAVEPsReader_getReadConditionCount(core) + DAVEPsReader_getQueryConditionCount(core) +
                DAVEPsReader_getIndexConditionCount(core) >
        0) {
        DDSLog_exception(kSubmodule, DDS_LOG_PRECONDITION_NOT_MET_s, "outstanding conditions");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The topic's name is taken before the reader (and maybe its topic) goes.
    const char *name = DDS_TopicDescription_get_name(reader->topic_description);
    // The name is copied into an owned string, since the pointer may lead into memory that is gone
    // by the time the success line is logged.
    const std::string topicName = name != nullptr ? name : "";
    // The destruction is passed to the monitoring call as a function rather than run beside it, so
    // that the monitored record and the reader are taken down in one operation.
    const DDS_ReturnCode_t result = VOX_Monitoring_destroyMonitoredEntityI(
            &reader->entity, [reader] { return DDS_DataReader_deleteI(reader); });
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "reader");
    } else {
        DDSLog_message(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_ANY_s, ("deleted reader: topic=" + topicName).c_str());
    }
    return result;
}

DDS_ReturnCode_t DDS_Subscriber_delete_contained_entities(DDS_Subscriber *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_CONTAINED);
    ZIZOWorker *worker = workerOf(self);
    // Built before the legality check because even an illegal call must finish through its after
    // hook.
    dds::hooks::Pair<DDS_Subscriber *> hooks(dds::hooks::of(self->entity._participant),
                                             dds::hooks::deleteContainedSlot(dds::hooks::kSubscriber), self);
    /* An illegal call still reaches the after hook (with no cookie). */
    if (!legalOnTable(self, worker)) {
        return hooks.after(DDS_RETCODE_ILLEGAL_OPERATION);
    }
    // Any nonzero answer of the before hook is a veto and becomes the return code as it stands.
    // Nothing has been announced to monitoring or deleted at that point.
    if (const DDS_Long veto = hooks.before(); veto != 0) {
        return hooks.after(static_cast<DDS_ReturnCode_t>(veto));
    }
    DDS_MONITORING_CALL_HOOK(self->entity._participant, subscriber_delete_contained_entities_before, &self->entity);
    DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities(
            DDS_DomainParticipant_get_monitoringI(self->entity._participant), self);
    VOX_MonitoringResourceHandle monitored;
    // Monitoring of the children is paused for the whole loop and settled by the matching call
    // after it. The loop has no early return, so that second call is reached on failure as well.
    DDS_Entity_pauseMonitoringChildrenI(&self->entity, &monitored);
    std::vector<DDS_DataReader *> readers;
    DDS_ReturnCode_t result = everyReader(self, &readers);
    // Stops at the first failure, and what was already deleted stays deleted. With three readers
    // of which the second refuses, the first is gone, the third is untouched and the second's code
    // is returned. A later call collects the remaining ones afresh.
    for (std::size_t i = 0; i < readers.size() && result == DDS_RETCODE_OK; ++i) {
        // The reader's own contained entities go first, because the deletion refuses a reader that
        // still has conditions.
        result = DDS_DataReader_delete_contained_entities(readers[i]);
        if (result == DDS_RETCODE_OK) {
            // Goes through the public operation, so the reader's own delete hooks and checks run
            // for each one, inside those of the subscriber.
            result = DDS_Subscriber_delete_datareader(self, readers[i]);
        }
    }
    DDS_Entity_deleteMonitoringChildrenI(&monitored);
    return hooks.after(result);
}

// Finds existing readers and makes none. The two lookups below call it first and turn to creation
// when it comes back empty.
DDS_DataReader *DDS_Subscriber_lookup_datareader_plainI(DDS_Subscriber *self, const char *topic_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_DATAREADER_s, topic_name);
    return findReader(self, topic_name, "topic_name", [](DDS_DataReader *reader) {
        return DDS_DataReader_get_topic_nameI(reader);
    });
}

// Tries three ways in turn: a reader that exists, a builtin reader made on demand, and the user
// reader of instance state responses. The caller must enable the reader when autoenable comes back
// true. After a refused parameter or an illegal call the two flags are not written, so callers
// should preset them.
DDS_DataReader *DDS_Subscriber_lookup_datareaderI(DDS_Subscriber *self, DDS_Boolean *created, DDS_Boolean *autoenable,
                                                 DDS_TopicDescription *topic_description, const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnSubscriber(self, worker)) {
        return nullptr;
    }
    if (created != nullptr) {
        *created = DDS_BOOLEAN_FALSE;
    }
    if (autoenable != nullptr) {
        *autoenable = DDS_BOOLEAN_FALSE;
    }
    DDS_DataReader *found = DDS_Subscriber_lookup_datareader_plainI(self, topic_name);
    if (found != nullptr) {
        return found;
    }
    if (isBuiltinTopic(topic_name) && DDS_Subscriber_is_builtinI(self)) {
        // A builtin reader is made on demand, once: two threads looking up the same topic meet in
        // the subscriber's area and the second finds the first one's reader.
        if (topic_description == nullptr) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(builtinReaderMutex());
        // The first search ran without the mutex, so another thread may have made the reader in
        // between. If threads A and B both miss and A gets the mutex first, B finds A's reader
        // here and leaves both flags false: enabling it is then A's task.
        found = DDS_Subscriber_lookup_datareader_plainI(self, topic_name);
        if (found == nullptr) {
            DDS_Boolean enable = DDS_BOOLEAN_FALSE;
            found = DDS_Subscriber_create_builtin_datareader_disabledI(self, &enable, topic_description,
                                                                       self->entity._participant, topic_name);
            if (found == nullptr) {
                DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "built-in reader");
            } else {
                if (created != nullptr) {
                    *created = DDS_BOOLEAN_TRUE;
                }
                if (autoenable != nullptr) {
                    *autoenable = enable;
                }
                // A failed registration is logged but does not undo the reader, which is still
                // returned to the caller.
                if (!DDS_DomainParticipant_register_builtin_readerI(self->entity._participant, found)) {
                    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "register built-in reader");
                }
            }
        }
        return found;
    }
    // No other topic has a reader made for it on lookup, so for an ordinary name a miss is simply
    // NULL, with no log line.
    if (std::strcmp(topic_name, DDS_INSTANCE_STATE_TOPIC_NAME) != 0) {
        return nullptr;
    }
    // The instance-state responses of a subscriber with recovering readers: the reader the
    // application watches them with is made on this first look.
    if (DDS_Subscriber_getInstanceStateReaderI(self, DDS_BOOLEAN_FALSE) == nullptr &&
        DDS_Subscriber_getInstanceStateReaderI(self, DDS_BOOLEAN_TRUE) == nullptr) {
        return nullptr;
    }
    if (!DDS_Subscriber_assertInstanceStateUserReader(self, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s", "Instance state user DataReader");
    }
    // Asked even after a failed assert, so the answer is whatever user reader the subscriber holds
    // at this moment.
    return DDS_Subscriber_getInstanceStateUserReader(self);
}

// The public lookup can create and enable a reader, so it is more than a search. An unknown name
// and a failure both come back as NULL; the log tells the two apart where a line was written.
DDS_DataReader *DDS_Subscriber_lookup_datareader(DDS_Subscriber *self, const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    /* The builtin subscriber's reader of service requests is made with the channel that feeds it,
     * on first need. */
    if (std::strcmp(topic_name, DDS_SERVICE_REQUEST_TOPIC_NAME) == 0 && DDS_Subscriber_is_builtinI(self)) {
        // An existing reader is preferred. Only when there is none is the participant asked to
        // assert one, which brings up the channel too.
        DDS_DataReader *found = DDS_Subscriber_lookup_datareader_plainI(self, topic_name);
        return found != nullptr ? found
                                : DDS_DomainParticipant_assert_service_request_user_readerI(self->entity._participant);
    }
    DDS_TopicDescription *description = nullptr;
    if (isBuiltinTopic(topic_name) && DDS_Subscriber_is_builtinI(self)) {
        // DDS_Subscriber_lookup_datareaderI needs a description to create a builtin reader. For
        // other names none is fetched, because that function would not use it.
        description = DDS_DomainParticipant_lookup_topicdescription(self->entity._participant, topic_name);
        if (description == nullptr) {
            return nullptr;
        }
    }
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *reader = DDS_Subscriber_lookup_datareaderI(self, nullptr, &autoenable, description, topic_name);
    // The flag is true only for a reader that this call has made, so one found ready is not
    // enabled again. If enabling fails, the new reader is deleted so that a later lookup can start
    // over.
    if (reader != nullptr && autoenable && DDS_Entity_enable(&reader->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_AUTO_ENABLE_FAILURE);
        DDS_Subscriber_delete_datareader(self, reader);
        return nullptr;
    }
    return reader;
}

DDS_DataReader *DDS_Subscriber_lookup_datareader_by_name(DDS_Subscriber *self, const char *datareader_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_es, "DR", datareader_name);
    return findReader(self, datareader_name, "datareader_name", [](DDS_DataReader *reader) -> const char * {
        // A reader without QoS has no name to offer, and findReader passes over such a NULL. The
        // name compared is the one in the subscription_name policy, not the topic's.
        return reader->qos != nullptr ? reader->qos->subscription_name.name : nullptr;
    });
}

namespace {

/* The subscriber's readers with samples in the masks; in the order of their samples (a reader
 * once per sample) when `inSampleOrder` and the subscriber has ordered access of group scope. */
DDS_ReturnCode_t listReaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers, DDS_SampleStateMask sample_states,
                             DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, bool inSampleOrder)
{
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnSubscriber(self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // When all three masks admit anything, the iterator below runs without its state filter, so
    // readers that hold no samples are listed as well. As soon as one mask is narrower, the filter
    // decides.
    const bool all = sample_states == DDS_ANY_SAMPLE_STATE && view_states == DDS_ANY_VIEW_STATE &&
                     instance_states == DDS_ANY_INSTANCE_STATE;
    // The masks are converted just as in DDS_Subscriber_get_next_readerI, so the ordered list and
    // the plain walk judge samples by the same states.
    const uint32_t sampleMask = DDS_StateMask_to_presentation_maskI(sample_states, DDS_ANY_SAMPLE_STATE, 0x3u);
    const uint32_t viewMask = DDS_StateMask_to_presentation_maskI(view_states, DDS_ANY_VIEW_STATE, 0x3u);
    const uint32_t instanceMask = DDS_StateMask_to_presentation_maskI(instance_states, DDS_ANY_INSTANCE_STATE, 0x7u);
    // A sequence that does not own its buffer cannot be enlarged here. Such a caller gets at most
    // as many readers as the buffer holds, then OUT_OF_RESOURCES.
    const bool owned = DDS_DataReaderSeq_has_ownership(readers);
    DDS_Long length = 0;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Old entries are dropped before anything can fail below, so an error never leaves readers of
    // an earlier call in the sequence.
    DDS_DataReaderSeq_set_length(readers, 0);
    // Ordered access of group scope: the readers in the order of their samples.
    std::vector<DAVEPsReader *> inOrder;
    DAVEReturnCode_t orderReason = DAVE_RETCODE_OK;
    VOXBoolean ordered = VOX_FALSE;
    int32_t needed = 0;
    // The needed size is learned by asking. The first call offers an empty buffer; if 5 entries
    // are needed the vector grows to 5 and the second call fills it. If 7 are needed by then, it
    // grows again. Four rounds bound the loop when samples keep arriving. Without inSampleOrder it
    // is not entered.
    for (int attempt = 0; inSampleOrder && attempt < 4; ++attempt) {
        if (!DAVEPsReaderGroup_getPsReadersInSampleOrder(self->pres_subscriber, &orderReason, &ordered,
                                                         inOrder.data(), static_cast<int32_t>(inOrder.size()),
                                                         &needed, sampleMask, viewMask, instanceMask, worker)) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "readers in sample order");
            return DDS_ReturnCode_from_presentation_return_codeI(orderReason);
        }
        // Leaves when the list fits or when the group has no ordered access. In the second case
        // ordered is false and the plain walk further down makes the list.
        if (!ordered || needed <= static_cast<int32_t>(inOrder.size())) {
            break;
        }
        // The exception is turned into a return code here because the public callers are C
        // functions, and an exception must not travel into C code.
        try {
            inOrder.resize(static_cast<std::size_t>(needed));
        } catch (const std::bad_alloc &) {
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "readers in sample order");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    if (ordered) {
        needed = std::min(needed, static_cast<int32_t>(inOrder.size()));
        for (int32_t i = 0; i < needed; ++i) {
            // The core's list holds core readers, so each is turned into its DDS reader. One that
            // has no such side, or is not finished, is left out. A reader may come up several
            // times, once for each of its samples.
            DDS_DataReader *reader = DDS_DataReader_get_facadeI(inOrder[static_cast<std::size_t>(i)]);
            if (reader == nullptr || !reader->initialized) {
                continue;
            }
            // Room is added by at least 8 and otherwise by doubling, which keeps the number of
            // reallocations low: from an empty sequence the maximum goes 8, 16, 32. The readers
            // already stored remain in the sequence when this fails.
            if (length >= DDS_DataReaderSeq_get_maximum(readers) &&
                (!owned || !DDS_DataReaderSeq_set_maximum(readers, length + (length < 8 ? 8 : length)))) {
                DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            // The length is raised first because the slot has to lie within the sequence before a
            // reference to it is asked for.
            DDS_DataReaderSeq_set_length(readers, length + 1);
            *DDS_DataReaderSeq_get_reference(readers, length) = reader;
            ++length;
        }
        return result;
    }
    DAVEPsGroupIterator *iterator = nullptr;
    int32_t count = 0;
    result = DDS_Subscriber_begin_get_datareadersI(self, &iterator, &count);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DDS_Subscriber_begin_get_datareadersI");
        return result;
    }
    while (true) {
        DDS_ReturnCode_t next = DDS_RETCODE_OK;
        // Here the caller's masks take effect. Unlike the walks in forEachReader and everyReader,
        // a code is asked for, so that a failed step can be reported.
        DDS_DataReader *reader = DDS_Subscriber_get_next_readerI(self, &next, iterator, all ? DDS_BOOLEAN_FALSE
                                                                                          : DDS_BOOLEAN_TRUE,
                                                                 sample_states, view_states, instance_states);
        // NULL has two meanings: with OK the list is at its end, with any other code the step
        // failed and that code becomes the result.
        if (reader == nullptr) {
            if (next != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DDS_Subscriber_get_next_readerI");
                result = next;
            }
            break;
        }
        // Meta readers are internal and not the application's to see. everyReader keeps them
        // because they must be deleted too.
        if (!reader->initialized || DDS_DataReader_is_meta(reader)) {
            continue;
        }
        if (length >= DDS_DataReaderSeq_get_maximum(readers)) {
            if (!owned || !DDS_DataReaderSeq_set_maximum(readers, length + (length < 8 ? 8 : length))) {
                DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
                // A break and not a return: the iterator is open and has to be ended below.
                break;
            }
        }
        DDS_DataReaderSeq_set_length(readers, length + 1);
        *DDS_DataReaderSeq_get_reference(readers, length) = reader;
        ++length;
    }
    const DDS_ReturnCode_t ended = DDS_Subscriber_end_get_datareadersI(self, iterator);
    if (ended != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DDS_Subscriber_end_get_datareadersI");
        // A failure to end the walk replaces an earlier result, and the earlier one is then found
        // in the log.
        result = ended;
    }
    return result;
}

}  // namespace

DDS_ReturnCode_t DDS_Subscriber_get_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers,
                                                DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
                                                DDS_InstanceStateMask instance_states)
{
    if (self == nullptr || readers == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "reader");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DATAREADERS);
    /* The readers' samples are judged: that needs an enabled subscriber (get_all_datareaders
     * lists the readers of a disabled one). */
    if (!DDS_Entity_is_enabled(&self->entity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // The last argument asks for sample order, so under ordered access of group scope a reader can
    // appear more than once. The application reads in the order of this list to follow the order
    // of the samples.
    return listReaders(self, readers, sample_states, view_states, instance_states, true);
}

DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers)
{
    if (self == nullptr || readers == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "readers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_ALL_DATAREADERS);
    // Every reader once, whatever the order of access.
    return listReaders(self, readers, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, false);
}

DDS_ReturnCode_t DDS_Subscriber_begin_access(DDS_Subscriber *self)
{
    // A disabled subscriber is refused before the activity is pushed.
    if (!subscriberGiven(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabled(&self->entity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_BEGIN_ACCESS);
    return groupAccess(__func__, self, &DAVEPsReaderGroup_beginAccess);
}

DDS_ReturnCode_t DDS_Subscriber_end_access(DDS_Subscriber *self)
{
    if (!subscriberGiven(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_END_ACCESS);
    // Here the enabled check is left to onEnabledSubscriber, so a disabled subscriber is refused
    // with the activity already pushed, unlike in DDS_Subscriber_begin_access.
    return groupAccess(__func__, self, &DAVEPsReaderGroup_endAccess);
}

DDS_ReturnCode_t DDS_Subscriber_notify_datareaders(DDS_Subscriber *self)
{
    if (!subscriberGiven(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_NOTIFY_DATAREADERS);
    return onEnabledSubscriber(__func__, self, [self](ZIZOWorker *worker) {
        // The core answers just yes or no and gives no reason, so each failure becomes the general
        // error code.
        if (!DAVEPsReaderGroup_notifyPsReaders(self->pres_subscriber, worker)) {
            // The name is written out because __func__ inside a lambda names the lambda's call
            // operator and not the operation.
            DDSLog_exceptionFor("DDS_Subscriber_notify_datareaders", kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                "notify DataReaders");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    });
}

DDS_SubscriberListener DDS_Subscriber_get_listener(DDS_Subscriber *self)
{
    DDS_SubscriberListener listener = DDS_SubscriberListener_INITIALIZER;
    // The return code is dropped, since the listener itself is the return value. A caller who must
    // tell a failure from an empty listener should call DDS_Subscriber_get_listenerX.
    DDS_Subscriber_get_listenerX(self, &listener);
    return listener;
}

DDS_ReturnCode_t DDS_Subscriber_get_listenerX(DDS_Subscriber *self, DDS_SubscriberListener *listener)
{
    return redevadi::subscription::getListener(__func__, dds::hooks::kSubscriber, self, listener);
}

DDS_ReturnCode_t DDS_Subscriber_set_listener(DDS_Subscriber *self, const DDS_SubscriberListener *listener,
                                             DDS_StatusMask mask)
{
    return DDS_Subscriber_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

// Reads the stored structure directly, with no hook or lock of its own. The assignment copies the
// callbacks and pointers but not what the pointers lead to.
DDS_ReturnCode_t DDS_Subscriber_get_listenerXI(DDS_Subscriber *self, DDS_SubscriberListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

// Works in a fixed order: validate, store the listener and mask in the subscriber, give the core
// its table, then wait for running calls. Each refusal before the hook step leaves the present
// listener in place.
DDS_ReturnCode_t DDS_Subscriber_set_listenerI(DDS_Subscriber *self, const DDS_SubscriberListener *listener,
                                             DDS_StatusMask mask, DDS_Boolean warn_if_empty)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_LISTENER);
    if (!DDS_Subscriber_check_listener_maskI(listener, mask, warn_if_empty)) {
        return DDS_RETCODE_BAD_PARAMETER;  // the check logged the reason
    }
    ZIZOWorker *worker = workerOf(self);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // With a before hook the working listener and mask, as the hook left them, are stored; the
    // core gets the table only when the caller gave a listener.
    const bool given = listener != nullptr;
    const DDS_ReturnCode_t result = dds::hooks::setListener(
            dds::hooks::of(self->entity._participant), dds::hooks::kSubscriber, self, listener, mask,
            dds::hooks::noopSubscriberListener(),
            [&](const DDS_SubscriberListener *working, DDS_StatusMask workingMask) {
                // The lock covers the listener and its mask, so the two change together. It is
                // released before the core is called, which keeps the core's own locking out of
                // this one.
                if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
                    DDSLog_exceptionFor("DDS_Subscriber_set_listener", kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
                    return DDS_RETCODE_ERROR;
                }
                if (working != nullptr) {
                    // Stored before the core receives its table, so that a callback arriving right
                    // after the switch already finds the new listener.
                    self->listener = *working;
                    self->listener_mask = workingMask;
                } else {
                    self->listener = DDS_SubscriberListener_INITIALIZER;
                    self->listener_mask = DDS_STATUS_MASK_NONE;
                }
                DDS_Entity_unlock(&self->entity);
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                // The core always gets the same fixed table, never the application's callbacks;
                // what varies is the mask that selects the events. Without a listener both are
                // emptied, so the core stops calling.
                if (!DAVEPsGroup_setListener(self->pres_subscriber, &reason,
                                             given ? &DDS_Subscriber_PRESENTATION_LISTENER : nullptr,
                                             given ? DDS_StatusMask_get_presentation_maskI(workingMask) : 0u,
                                             worker)) {
                    DDSLog_exceptionFor("DDS_Subscriber_set_listener", kSubmodule, DDS_LOG_SET_FAILURE_s, "listener");
                    return DDS_ReturnCode_from_presentation_return_codeI(reason);
                }
                return DDS_RETCODE_OK;
            });
    if (result == DDS_RETCODE_OK) {
        /* The old listener's data is the caller's again once no call of it runs. */
        DAVEPsGroup_waitForListenerCalls(self->pres_subscriber);
    }
    return result;
}

DDS_ReturnCode_t DDS_Subscriber_get_builtin_topic_key(DDS_Subscriber *self, DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEGuid guid{};
    // The subscriber's key is its GUID. The copy takes as many bytes as the key holds, so the
    // GUID's value must be at least that long.
    DAVEPsGroup_getGuid(self->pres_subscriber, &guid);
    std::memcpy(key->value, guid.value, sizeof(key->value));
    return DDS_RETCODE_OK;
}

DDS_DataReader *DDS_Subscriber_lookup_datareader_by_builtin_topic_key(DDS_Subscriber *self,
                                                                     const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnSubscriber(self, worker)) {
        return nullptr;
    }
    // Compares the whole GUID of each initialized reader with the key byte by byte, so a part
    // match does not count. GUIDs identify one reader each, so the walk can stop at the first hit.
    DDS_DataReader *found = nullptr;
    forEachReader(self, worker, [&](DDS_DataReader *reader) {
        DAVEGuid guid{};
        DAVEPsReader_getGuid(reader->pres_reader, &guid);
        if (std::memcmp(guid.value, key->value, sizeof(guid.value)) == 0) {
            found = reader;
            return false;
        }
        return true;
    });
    return found;
}

DDS_ReturnCode_t DDS_Subscriber_copy_from_topic_qos(DDS_Subscriber *self, DDS_DataReaderQos *datareader_qos,
                                                    const DDS_TopicQos *topic_qos)
{
    if (self == nullptr || datareader_qos == nullptr || topic_qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : datareader_qos == nullptr ? "datareader_qos" : "topic_qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The subscriber is tested for NULL above but otherwise takes no part: the result depends on
    // the two QoS structures alone.
    DDS_DataReaderQos_copy_from_topic_qosI(datareader_qos, topic_qos);
    return DDS_RETCODE_OK;
}

}  // extern "C"

/* ---- Reader iteration, builtin readers, readers with their topics ------------------------------ */

extern "C" {

// Opens a walk over the core's readers. Each success must be followed by
// DDS_Subscriber_end_get_datareadersI with the same iterator, also when the walk is broken off.
// After a failure there is nothing to end and the count is not written.
DDS_ReturnCode_t DDS_Subscriber_begin_get_datareadersI(DDS_Subscriber *self, DAVEPsGroupIterator **iterator,
                                                      DDS_Long *count)
{
    if (self == nullptr || iterator == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "iterator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->pres_subscriber == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presSubscriber");
        return DDS_RETCODE_ERROR;
    }
    ZIZOWorker *worker = workerOf(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // The core is given a local counter because the caller may pass NULL for count, as everyReader
    // does.
    int32_t readers = 0;
    if (!DAVEPsReaderGroup_beginGetPsReaders(self->pres_subscriber, iterator, &readers, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEPsReaderGroup_beginGetPsReaders");
        return DDS_RETCODE_ERROR;
    }
    if (count != nullptr) {
        *count = readers;
    }
    return DDS_RETCODE_OK;
}

// Takes one step of a begun walk. NULL with OK in the result marks the end; NULL with another code
// marks a failure. A caller that passes no result pointer gives up that distinction.
DDS_DataReader *DDS_Subscriber_get_next_readerI(DDS_Subscriber *self, DDS_ReturnCode_t *result,
                                               DAVEPsGroupIterator *iterator, DDS_Boolean state_filter,
                                               DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
                                               DDS_InstanceStateMask instance_states)
{
    DDS_ReturnCode_t ignored = DDS_RETCODE_ERROR;
    // The reference lets the code below write one variable whether or not the caller gave a
    // pointer. It is preset to ERROR, so the early returns need not set it.
    DDS_ReturnCode_t &out = result != nullptr ? *result : ignored;
    out = DDS_RETCODE_ERROR;
    if (self == nullptr || self->pres_subscriber == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presSubscriber");
        return nullptr;
    }
    ZIZOWorker *worker = workerOf(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return nullptr;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsReader *core = DAVEPsReaderGroup_getNextPsReaderWithSamples(
            self->pres_subscriber, &reason, iterator, state_filter ? 1 : 0,
            DDS_StateMask_to_presentation_maskI(sample_states, DDS_ANY_SAMPLE_STATE, 0x3u),
            DDS_StateMask_to_presentation_maskI(view_states, DDS_ANY_VIEW_STATE, 0x3u),
            DDS_StateMask_to_presentation_maskI(instance_states, DDS_ANY_INSTANCE_STATE, 0x7u), worker);
    // The core gives its reason along with NULL. OK comes through unchanged as the normal end of
    // the list, and other reasons are translated to the API's codes.
    if (core == nullptr) {
        out = DDS_ReturnCode_from_presentation_return_codeI(reason);
        return nullptr;
    }
    DDS_DataReader *reader = DDS_DataReader_get_facadeI(core);
    // A core reader without its DDS side ends the walk with the preset ERROR, so it is not
    // mistaken for the end of the list.
    if (reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "userdata");
        return nullptr;
    }
    out = DDS_RETCODE_OK;
    return reader;
}

DDS_ReturnCode_t DDS_Subscriber_end_get_datareadersI(DDS_Subscriber *self, DAVEPsGroupIterator *iterator)
{
    if (self == nullptr || self->pres_subscriber == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presSubscriber");
        return DDS_RETCODE_ERROR;
    }
    ZIZOWorker *worker = workerOf(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!DAVEPsReaderGroup_endGetPsReaders(self->pres_subscriber, iterator, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEPsReaderGroup_endGetPsReaders");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// A shorter path than the one for application readers: no create hooks, no listener, no filtered
// topics, and the QoS is settled here instead of being passed in. The caller enables the reader
// when autoenable comes back true, and registers it with the participant.
DDS_DataReader *DDS_Subscriber_create_builtin_datareader_disabledI(DDS_Subscriber *self, DDS_Boolean *autoenable,
                                                                  DDS_TopicDescription *topic_description,
                                                                  DDS_DomainParticipant *participant,
                                                                  const char *topic_name)
{
    if (autoenable != nullptr) {
        *autoenable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || topic_description == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topicDescription");
        return nullptr;
    }
    DDS_Topic *topic = DDS_Topic_narrow(topic_description);
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNSUPPORTED);
        return nullptr;
    }
    // The same rule as for application readers: an enabled subscriber does not take a topic that
    // is still disabled.
    if (DDS_Entity_is_enabled(&self->entity) && !DDS_Entity_is_enabled(DDS_Topic_as_entity(topic))) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED_ERROR_s, "topic");
        return nullptr;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!legalOnTable(self, worker)) {
        return nullptr;
    }
    // Reliable, transient local, the last sample of each discovered entity.
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    DDS_DataReader *reader = nullptr;
    // The subscriber's default is the base. The four settings that follow come after it, as
    // fetching the default later would overwrite them.
    if (DDS_Subscriber_get_default_datareader_qos(self, &qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "built-in reader QoS");
    } else {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
        // The discovery size limits the topic's data plug-in sizes its pools from.
        DDS_DataReaderQos builtin;
        std::memcpy(&builtin, &DDS_DATAREADER_QOS_DEFAULT, sizeof(builtin));
        DDS_DataReaderQos_initialize(&builtin);
        // The chain reaches the copy only with a participant, a topic name and defaults that could
        // be read. A copy that fails is logged, and the reader is still made with the properties
        // at hand.
        if (participant != nullptr && topic_name != nullptr &&
            DDS_DomainParticipant_get_default_builtin_datareader_qosI(participant, &builtin, topic_name) ==
                    DDS_RETCODE_OK &&
            DDS_PropertyQosPolicy_copy(&qos.property, &builtin.property) == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "built-in reader properties");
        }
        // Can go at once: only its properties were wanted, and they were copied into the other
        // structure before.
        DDS_DataReaderQos_finalize(&builtin);
        reader = DDS_DataReader_createI(autoenable, self, topic_description, &qos, nullptr, DDS_STATUS_MASK_NONE);
        if (reader == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "built-in reader");
        }
    }
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

DDS_DataReader *DDS_Subscriber_assert_topic_and_create_datareaderI(DDS_Subscriber *self, const char *function_name,
                                                                  const char *description, const char *topic_name,
                                                                  const char *type_name,
                                                                  const struct DDS_DataReaderQos *qos,
                                                                  const struct DDS_DataReaderListener *listener,
                                                                  DDS_StatusMask mask)
{
    // Log lines carry the name of the operation that the application called, if given, so that a
    // failure is not reported under this internal helper.
    const char *fn = function_name != nullptr ? function_name : __func__;
    if (self == nullptr || topic_name == nullptr || qos == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : topic_name == nullptr ? "topic_name" : "qos");
        return nullptr;
    }
    // The topic is also enabled by this call, which matters because creation refuses a disabled
    // topic on an enabled subscriber. An existing topic of that name is taken up rather than made
    // a second time.
    DDS_Topic *topic =
            DDS_DomainParticipant_check_create_and_enable_topic_if_no_existI(self->entity._participant, topic_name,
                                                                             type_name);
    if (topic == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_CREATION_FAILURE_s, "topic");
        return nullptr;
    }
    DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(self, DDS_Topic_as_topicdescription(topic), qos, listener, mask);
    if (reader == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_CREATION_FAILURE_s,
                            description != nullptr ? description : "DataReader");
    }
    return reader;
}

// The reverse of the function above, in reverse order: the reader first, then its topic, because a
// topic still in use by a reader cannot be deleted.
DDS_ReturnCode_t DDS_Subscriber_release_topic_and_delete_datareaderI(DDS_Subscriber *self, const char *function_name,
                                                                    const char *description, DDS_DataReader *reader)
{
    const char *fn = function_name != nullptr ? function_name : __func__;
    const char *what = description != nullptr ? description : "reader";
    if (self == nullptr || reader == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : what);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Taken while the reader exists, since its topic description cannot be read after the
    // deletion.
    DDS_Topic *topic = DDS_Topic_narrow(reader->topic_description);
    const DDS_ReturnCode_t result = DDS_Subscriber_delete_datareader(self, reader);
    // When the reader stays, so does the topic it reads. The caller can repeat the whole call
    // after returning the loans or conditions that held it.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, what);
        return result;
    }
    // The answer is now that of the topic's deletion. An error from here means that the reader is
    // already gone, so the call must not be repeated with the same pointer.
    return DDS_DomainParticipant_delete_topic(self->entity._participant, topic);
}

}  // extern "C"
