/* The publisher's data writers: creation (QoS sentinels resolved, the QoS checked, then a
 * disabled writer enabled under autoenable), deletion, listing, lookup, the default writer QoS,
 * and the participant's shortcuts through its implicit publisher. */
#include <cstring>
#include <string>
#include <vector>
#include "domain/dds_c_entity_monitoring.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "domain/dds_c_full_name.hpp"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "topic/dds_c_topic_impl.h"
#include "redevadi/publication/dds_c_publisher_instance_state.h"

namespace {

/* The writer QoS a creation asks for: a copy of the given record, or of the publisher's default
 * (with the topic's policies over it for DDS_DATAWRITER_QOS_USE_TOPIC_QOS). */
DDS_ReturnCode_t resolveQos(DDS_Publisher *self, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                            DDS_DataWriterQos *resolved)
{
    // The two sentinels are recognised by address, not by content. A caller who copies
    // DDS_DATAWRITER_QOS_DEFAULT into a record of their own and passes that record takes this
    // branch and gets exactly those values, even when the publisher has a different default.
    if (qos != &DDS_DATAWRITER_QOS_DEFAULT && qos != &DDS_DATAWRITER_QOS_USE_TOPIC_QOS) {
        return DDS_DataWriterQos_copy(resolved, qos);
    }
    // The topic's name goes along because a default bound to a profile may resolve differently for
    // each topic.
    DDS_ReturnCode_t result = DDS_Publisher_get_default_datawriter_qos_w_topic_name(
            self, resolved, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)));
    // For DDS_DATAWRITER_QOS_DEFAULT the work ends here. The topic's QoS is read just for the
    // other sentinel.
    if (result != DDS_RETCODE_OK || qos != &DDS_DATAWRITER_QOS_USE_TOPIC_QOS) {
        return result;
    }
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    result = DDS_Topic_get_qos(topic, &topicQos);
    if (result == DDS_RETCODE_OK) {
        // The topic's policies must go on after the publisher's default has been filled in, so
        // that they win where both records have a value. In the reverse order the default would
        // overwrite them.
        DDS_DataWriterQos_copy_from_topic_qosI(resolved, &topicQos);
    }
    // Reached whether or not the topic's QoS could be read, because the record was initialized in
    // either case.
    DDS_TopicQos_finalize(&topicQos);
    return result;
}

/* Every writer of the publisher's core group that is made, meta writers included (the
 * application's listing leaves those out; deleting the contained entities must not). */
DDS_ReturnCode_t everyWriter(DDS_Publisher *self, std::vector<DDS_DataWriter *> *writers)
{
    DAVEPsGroupIterator *iterator = nullptr;
    DDS_ReturnCode_t result = DDS_Publisher_begin_get_datawritersI(self, &iterator, nullptr);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // A NULL writer ends the loop both at the end of the list and on an error. The two are told
    // apart by result, which each call sets again.
    while (DDS_DataWriter *writer = DDS_Publisher_get_next_writerI(self, &result, iterator)) {
        // A writer that the core already lists but that is not fully made is passed over, so
        // callers do not act on a half-built object.
        if (DDS_DataWriter_is_initialized(writer)) {
            writers->push_back(writer);
        }
    }
    // The iteration was begun, so it is ended even if a step failed. An error from the walk takes
    // precedence over one from ending it, and writers gathered before the error stay in the
    // vector.
    const DDS_ReturnCode_t ended = DDS_Publisher_end_get_datawritersI(self, iterator);
    return result != DDS_RETCODE_OK ? result : ended;
}

// True means that the publisher can be used, so callers test for the negated result before they
// return an error.
bool checkPublisher(const char *fn, DDS_Publisher *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Makes a writer but leaves enabling it to the caller, who learns through need_enable whether that
// is wanted. The work has three stages: settle and check the QoS, let the hooks see and change it,
// then create. Each refusal logs its own reason and gives NULL.
DDS_DataWriter *DDS_Publisher_create_datawriter_disabledI(DDS_Publisher *self, DDS_Boolean *need_enable,
                                                          DDS_Topic *topic, const struct DDS_DataWriterQos *qos,
                                                          const struct DDS_DataWriterListener *listener,
                                                          DDS_StatusMask mask)
{
    // Cleared before the first check, so that an early return cannot leave the caller with an
    // unset flag. The pointer may be NULL.
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || topic == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : topic == nullptr ? "topic" : "qos");
        return nullptr;
    }
    // Checked before the QoS record is initialized, so this return has nothing to release.
    if (!DDS_DataWriter_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    DDS_DataWriterQos resolved;
    // From here on each way out has to finalize this record. There are two, the refusal after the
    // checks and the common end.
    DDS_DataWriterQos_initialize(&resolved);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // The QoS, the topic and the call are checked first; the factory's create hooks then see the
    // checked QoS and copies of the listener and mask, and what they leave is what is created.
    bool accepted = false;
    // The order matters: the later checks read resolved, which has usable values only once this
    // step has succeeded. The first test that fails is the one that gets logged, and the rest are
    // skipped.
    if (resolveQos(self, topic, qos, &resolved) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "default writer qos");
    } else if (!DDS_DataWriterQos_is_consistentI(&resolved, nullptr, participant, nullptr, description)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_QOS);
    } else if (!DDS_DataWriterQos_is_supportedI(&resolved)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNSUPPORTED);
    } else if (self->disable_asynchronous_write && resolved.publish_mode.kind == DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS) {
        // A publisher with asynchronous writing disabled cannot serve a writer whose publish mode
        // is asynchronous. This depends on the publisher and not on the record alone, so it stands
        // apart from the consistency check.
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_POLICY_s, "publish_mode");
    } else if (DDS_TopicDescription_get_participant(description) != participant) {
        // Participants are compared by identity. A topic of the same name from another participant
        // is refused.
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "topic (different participant)");
    } else if (DDS_Entity_is_enabled(&self->entity) && !DDS_Entity_is_enabled(DDS_Topic_as_entity(topic))) {
        // An enabled publisher requires an enabled topic. A disabled publisher accepts a topic in
        // either state, so a whole tree of entities can be built before it is enabled.
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED_ERROR_s, "topic");
    } else if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                          DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
    } else {
        accepted = true;
    }
    if (!accepted) {
        DDS_DataWriterQos_finalize(&resolved);
        return nullptr;
    }
    DDS_DataWriter *writer = nullptr;
    dds::hooks::Create<DDS_DataWriter, DDS_DataWriterQos, DDS_DataWriterListener, DDS_Publisher *, DDS_Topic *> hooks(
            dds::hooks::of(participant), dds::hooks::kDataWriter, self, topic);
    // From this line qos points at the checked copy and no longer at the caller's record, so the
    // hooks work on resolved and cannot alter what the caller passed in.
    qos = &resolved;
    // qos, listener and mask go in as variables and are used again after this call, so creation
    // works with what the hooks left in place.
    hooks.before(qos, &resolved, DDS_DataWriterQos_copy, listener,
                 dds::hooks::noopWriterListener<DDS_DataWriterListener>(), mask);
    // A veto skips the security check, the instance states and the creation itself, but the
    // function still runs down to the after hook with a NULL writer.
    if (hooks.veto() != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "DataWriter");
    } else if (DDS_DomainParticipant_get_trust_hooksI() != nullptr &&
               !DDS_DomainParticipant_get_trust_hooksI()->check_local_writer(
                       participant, DDS_TopicDescription_get_name(description), self, &resolved, worker)) {
        // The security check receives the record as the hooks left it, so a change made by a hook
        // is also subject to it.
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s,
                         "DataWriter (not allowed by the security plugins)");
    } else if (!DDS_Publisher_assertInstanceStatesForWriterI(self, topic, &resolved, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "DataWriter");
    } else {
        // need_enable is passed straight on, so its final value is set inside the creation call.
        writer = DDS_DataWriter_createI(need_enable, self, topic, &resolved, listener, mask, worker);
        if (writer == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "DataWriter");
        } else {
            const char *name = DDS_TopicDescription_get_name(description);
            // The name is replaced by an empty text when it is NULL, because a std::string cannot
            // take a null pointer.
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_s,
                           (std::string("created writer: topic=") + (name != nullptr ? name : "")).c_str());
        }
    }
    // The record is released right after creation, so the writer must not hold on to pointers into
    // it.
    DDS_DataWriterQos_finalize(&resolved);
    // The after hook is called on success, failure and veto alike, and its return value is what
    // the caller receives.
    return hooks.after(writer);
}

DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic,
                                                const struct DDS_DataWriterQos *qos,
                                                const struct DDS_DataWriterListener *listener, DDS_StatusMask mask)
{
    // Creates in two steps, first the disabled writer and then, if asked for, its enabling.
    // Monitoring is told in between, so it knows of the writer before the writer becomes active.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_WITH_TOPIC_es, "DW", dds::topicNameForActivity(topic));
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter_disabledI(self, &needEnable, topic, qos, listener, mask);
    if (writer == nullptr) {
        // The precise reason was already logged by the callee. This line adds the public
        // function's own failure message.
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s\n", "DataWriter");
    } else {
        DDS_MONITORING_CALL_HOOK(self->entity._participant, datawriter_create_after, &writer->entity);
    }
    // needEnable stays false when the writer is not to be enabled now, and the caller then gets it
    // disabled and has to enable it.
    if (writer != nullptr && needEnable) {
        const DDS_ReturnCode_t result = DDS_Entity_enable(&writer->entity);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_AUTO_ENABLE_FAILURE);
            // The writer has already been announced to hooks and monitoring, so it is removed
            // through the regular delete function, which runs their delete side as well. The
            // result of that deletion is not passed on, and the caller sees NULL.
            DDS_Publisher_delete_datawriter(self, writer);
            return nullptr;
        }
    }
    return writer;
}

DDS_ReturnCode_t DDS_Publisher_delete_datawriter(DDS_Publisher *self, DDS_DataWriter *writer)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_WITH_TOPIC_es, "DW", writer != nullptr ? dds::topicNameForActivity(writer->topic) : nullptr);
    if (!checkPublisher(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Deleting NULL counts as done and returns OK before the hooks are built, so they do not hear
    // of it.
    if (writer == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // Inside a lambda __func__ names the lambda's call operator, so the outer name is saved here
    // for the log lines.
    const char *const function = __func__;  // named by the lines logged in the hooks below
    // The factory's delete hooks run around every refusal too: a veto skips the checks.
    return dds::hooks::around(
            dds::hooks::of(participant), dds::hooks::deleteSlot(dds::hooks::kDataWriter),
            [&] {
                // A writer can be deleted only through the publisher that made it.
                // DDS_DomainParticipant_delete_datawriter always comes here with the implicit
                // publisher, so a writer created on another publisher ends with
                // DDS_RETCODE_PRECONDITION_NOT_MET.
                if (writer->publisher != self) {
                    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s,
                                        "writer");
                    return DDS_RETCODE_PRECONDITION_NOT_MET;
                }
                // The writer's entity is passed too, so the test concerns this writer and not just
                // the participant. A refusal logs a warning with the cause and then the error.
                if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, &writer->entity,
                                                               worker, DDS_BOOLEAN_TRUE)) {
                    DDSLog_warnFor(function, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
                    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s,
                                        "writer");
                    return DDS_RETCODE_ILLEGAL_OPERATION;
                }
                // Must come before the destruction below, because the hook receives the writer's
                // entity and needs it alive.
                DDS_MONITORING_CALL_HOOK(participant, datawriter_delete_before, &writer->entity);
                // The topic's name is taken before the writer (and maybe its topic) goes.
                const char *name = DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(writer->topic));
                // A copy of the characters is needed, not just the pointer, since the message that
                // uses it is logged after the writer has been destroyed.
                const std::string topicName = name != nullptr ? name : "";
                // The destruction runs as a callback of the monitoring helper, which is given the
                // entity and can so surround the call with its own bookkeeping. The code comes
                // back as result and decides which message is logged.
                const DDS_ReturnCode_t result = VOX_Monitoring_destroyMonitoredEntityI(
                        &writer->entity, [writer] { return DDS_DataWriter_destroyI(writer); });
                if (result != DDS_RETCODE_OK) {
                    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s,
                                        "writer");
                } else {
                    DDSLog_messageFor(function, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_s,
                                      ("deleted writer: topic=" + topicName).c_str());
                }
                return result;
            },
            self, writer);
}

// Deletes the writers one by one through DDS_Publisher_delete_datawriter, so each of them gets its
// own checks, hooks and monitoring calls. The publisher itself stays.
DDS_ReturnCode_t DDS_Publisher_delete_contained_entities(DDS_Publisher *self)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_CONTAINED);
    if (!checkPublisher(__func__, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    // The pair is built before the legality test, so that the after hook can be reached from each
    // return below.
    dds::hooks::Pair<DDS_Publisher *> hooks(dds::hooks::of(participant),
                                            dds::hooks::deleteContainedSlot(dds::hooks::kPublisher), self);
    /* An illegal call still reaches the after hook (with no cookie). */
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr,
                                                   DDS_DomainParticipant_get_workerI(participant), DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return hooks.after(DDS_RETCODE_ILLEGAL_OPERATION);
    }
    // A value other than zero from the before hook is a veto. It is cast to a return code and
    // still passed through the after hook.
    if (const DDS_Long veto = hooks.before(); veto != 0) {
        return hooks.after(static_cast<DDS_ReturnCode_t>(veto));
    }
    // Monitoring is told while the writers still exist. From here on there is a single way out, at
    // the end of the function.
    DDS_MONITORING_CALL_HOOK(self->entity._participant, publisher_delete_contained_entities_before, &self->entity);
    DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(
            DDS_DomainParticipant_get_monitoringI(self->entity._participant), self);
    VOX_MonitoringResourceHandle monitored;
    // Fills monitored, which DDS_Entity_deleteMonitoringChildrenI takes back after the deletions.
    // The two calls belong together around the loop.
    DDS_Entity_pauseMonitoringChildrenI(&self->entity, &monitored);
    std::vector<DDS_DataWriter *> writers;
    // The writers are gathered first and the iteration is closed before the first deletion, so the
    // core's iterator is not in use while its group loses members.
    DDS_ReturnCode_t result = everyWriter(self, &writers);
    // Stops at the first failure. With three writers of which the second cannot be deleted, the
    // first is gone, the second and third remain, and the second's code is returned. If the
    // listing itself failed, no writer is deleted.
    for (std::size_t i = 0; i < writers.size() && result == DDS_RETCODE_OK; ++i) {
        result = DDS_Publisher_delete_datawriter(self, writers[i]);
    }
    // Also runs after a failed or partial deletion, because the pause above took place in each of
    // these cases.
    DDS_Entity_deleteMonitoringChildrenI(&monitored);
    return hooks.after(result);
}

DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self, struct DDS_DataWriterSeq *writers)
{
    // Both pointers are checked before the activity scope. After that the list is filled in one
    // pass over the core's group, with writers that are half made or internal left out.
    if (self == nullptr || writers == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "writers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_ALL_DATAWRITERS);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    DAVEPsGroupIterator *iterator = nullptr;
    int32_t count = 0;
    // count is the core's number of endpoints. The filter in the loop may drop some of them, so
    // the final length can be smaller.
    if (!DAVEPsWriterGroup_beginGetPsWriters(self->presentation_group, &iterator, &count, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "writer iterator");
        return DDS_RETCODE_ERROR;
    }
    const bool owned = DDS_DataWriterSeq_has_ownership(writers);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // A sequence that owns its memory is grown to hold count entries and is never shrunk. One with
    // loaned memory cannot be resized, so it keeps its maximum and may run out of space in the
    // loop.
    if (owned && DDS_DataWriterSeq_get_maximum(writers) < count && !DDS_DataWriterSeq_set_maximum(writers, count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "maximum");
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        const DDS_Long maximum = DDS_DataWriterSeq_get_maximum(writers);
        DDS_Long length = 0;
        // Entries from an earlier use no longer count, so an empty publisher gives a length of 0.
        DDS_DataWriterSeq_set_length(writers, 0);
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        for (DAVEPsEndpoint *endpoint =
                     DAVEPsWriterGroup_getNextPsWriter(self->presentation_group, &reason, iterator, worker);
             endpoint != nullptr;
             endpoint = DAVEPsWriterGroup_getNextPsWriter(self->presentation_group, &reason, iterator, worker)) {
            DDS_DataWriter *writer = DDS_DataWriter_get_facadeI(endpoint);
            // Passes over endpoints without a writer object, writers still being made and meta
            // writers. everyWriter keeps the meta writers, which is why deletion does not use this
            // function.
            if (writer == nullptr || !DDS_DataWriter_is_initialized(writer) || DDS_DataWriter_is_meta(writer)) {
                continue;
            }
            // Takes effect when the memory is loaned and too small. With a maximum of 2 and three
            // application writers, the first two are stored, the third finds length 2 >= 2, and
            // the caller gets DDS_RETCODE_OUT_OF_RESOURCES with a sequence of length 2.
            if (length >= maximum) {
                DDSLog_warn(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
                break;
            }
            // The length is raised before the element is reached, so that the index lies inside
            // the sequence. For the first writer the length becomes 1 and the slot is 0.
            ++length;
            DDS_DataWriterSeq_set_length(writers, length);
            *DDS_DataWriterSeq_get_reference(writers, length - 1) = writer;
        }
    }
    // Ends the iteration on each path after a successful begin, including a failed resize and a
    // full sequence. If ending fails, its error replaces the earlier result.
    if (!DAVEPsWriterGroup_endGetPsWriters(self->presentation_group, iterator, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "end iterator");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// The publisher's core group and the calling thread's worker, which every step of a writer
// iteration needs; logs what is missing and gives NULL then. A NULL publisher has no group.
static ZIZOWorker *groupWorker(const char *function, DDS_Publisher *self)
{
    if (self == nullptr || self->presentation_group == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "presPublisher");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (worker == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "worker");
    }
    return worker;
}

DDS_ReturnCode_t DDS_Publisher_begin_get_datawritersI(DDS_Publisher *self, DAVEPsGroupIterator **iterator,
                                                     DDS_Long *count)
{
    // Opens the iteration that DDS_Publisher_get_next_writerI steps through. After DDS_RETCODE_OK
    // the caller has to close it with DDS_Publisher_end_get_datawritersI, even when it stops
    // early.
    if (self == nullptr || iterator == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "iterator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = groupWorker(__func__, self);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Counted into a local variable, so the caller's count is written on success alone and may be
    // NULL, as everyWriter passes it.
    int32_t writers = 0;
    if (!DAVEPsWriterGroup_beginGetPsWriters(self->presentation_group, iterator, &writers, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "DAVEPsWriterGroup_beginGetPsWriters");
        return DDS_RETCODE_ERROR;
    }
    if (count != nullptr) {
        *count = writers;
    }
    return DDS_RETCODE_OK;
}

DDS_DataWriter *DDS_Publisher_get_next_writerI(DDS_Publisher *self, DDS_ReturnCode_t *result,
                                              DAVEPsGroupIterator *iterator)
{
    DDS_ReturnCode_t ignored = DDS_RETCODE_ERROR;
    DDS_ReturnCode_t &out = result != nullptr ? *result : ignored;
    // Set to an error in advance, so that a missing worker and an endpoint without a writer are
    // reported as failures without further code.
    out = DDS_RETCODE_ERROR;
    ZIZOWorker *worker = groupWorker(__func__, self);
    if (worker == nullptr) {
        return nullptr;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEPsEndpoint *endpoint = DAVEPsWriterGroup_getNextPsWriter(self->presentation_group, &reason, iterator, worker);
    if (endpoint == nullptr) {
        // With no further endpoint the core's reason becomes the result. A caller must read it to
        // know whether the walk was complete or broke off.
        out = DDS_ReturnCode_from_presentation_return_codeI(reason);
        return nullptr;
    }
    DDS_DataWriter *writer = DDS_DataWriter_get_facadeI(endpoint);
    // An endpoint without a writer object is an error here and ends the walk, whereas
    // DDS_Publisher_get_all_datawriters passes over it.
    if (writer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "userdata");
        return nullptr;
    }
    out = DDS_RETCODE_OK;
    return writer;
}

DDS_ReturnCode_t DDS_Publisher_end_get_datawritersI(DDS_Publisher *self, DAVEPsGroupIterator *iterator)
{
    // The worker is looked up again on each step and not kept in the iterator, so the steps of one
    // iteration should run on the same thread.
    ZIZOWorker *worker = groupWorker(__func__, self);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (!DAVEPsWriterGroup_endGetPsWriters(self->presentation_group, iterator, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "DAVEPsWriterGroup_endGetPsWriters");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_DataWriter *DDS_Publisher_assert_topic_and_create_datawriterI(DDS_Publisher *self, const char *function_name,
                                                                  const char *description, const char *topic_name,
                                                                  const char *type_name,
                                                                  const struct DDS_DataWriterQos *qos,
                                                                  const struct DDS_DataWriterListener *listener,
                                                                  DDS_StatusMask mask)
{
    // The caller may lend its own name, so that the log shows the function the application called.
    // Without one this function's name is used.
    const char *fn = function_name != nullptr ? function_name : __func__;
    if (self == nullptr || topic_name == nullptr || qos == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : topic_name == nullptr ? "topic_name" : "qos");
        return nullptr;
    }
    // Finds the topic by name or has it created and enabled. type_name is not checked here and
    // goes on as given, even when it is NULL.
    DDS_Topic *topic = DDS_DomainParticipant_check_create_and_enable_topic_if_no_existI(self->entity._participant,
                                                                                        topic_name, type_name);
    if (topic == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "topic");
        return nullptr;
    }
    // The qos pointer is passed on untouched, so the two sentinels, which are recognised by
    // address, still work through this function.
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(self, topic, qos, listener, mask);
    if (writer == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s,
                            description != nullptr ? description : "DataWriter");
    }
    return writer;
}

DDS_ReturnCode_t DDS_Publisher_release_topic_and_delete_datawriterI(DDS_Publisher *self, const char *function_name,
                                                                    const char *description, DDS_DataWriter *writer)
{
    const char *fn = function_name != nullptr ? function_name : __func__;
    const char *what = description != nullptr ? description : "writer";
    if (self == nullptr || writer == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : what);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Read now because the writer no longer exists after the deletion below.
    DDS_Topic *topic = writer->topic;
    // The writer has to go first, since it still uses the topic. If it cannot be deleted, the
    // function returns its code and leaves the topic alone.
    const DDS_ReturnCode_t result = DDS_Publisher_delete_datawriter(self, writer);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, what);
        return result;
    }
    // The caller receives the result of deleting the topic, so an error from here can mean that
    // the writer is already gone.
    return DDS_DomainParticipant_delete_topic(self->entity._participant, topic);
}

DDS_DataWriter *DDS_Publisher_lookup_datawriter(DDS_Publisher *self, const char *topic_name)
{
    if (self == nullptr || topic_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "topic_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_DATAWRITER_s, topic_name);
    // Asks the core by topic name and does not walk the writers as the lookups by name and by key
    // do. The endpoint found is then mapped to its writer object.
    DAVEPsEndpoint *endpoint = DAVEPsGroup_lookupEndpointByTopicName(
            self->presentation_group, topic_name, DDS_DomainParticipant_get_workerI(self->entity._participant));
    return DDS_DataWriter_get_facadeI(endpoint);
}

}  // extern "C"

namespace {

/* The first of the publisher's writers `match` accepts, walked in the core's order; NULL when
 * none does or the writers cannot be listed. */
template <typename Match>
DDS_DataWriter *findWriter(const char *function, DDS_Publisher *self, Match match)
{
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    DDS_DataWriter *found = nullptr;
    // Uses the application's listing, so writers that are half made and meta writers are not
    // offered to match.
    if (DDS_Publisher_get_all_datawriters(self, &writers) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "DataWriters");
    } else {
        // The condition on found ends the loop at the first match, so among several matching
        // writers the earliest in the core's order wins.
        for (DDS_Long i = 0; i < DDS_DataWriterSeq_get_length(&writers) && found == nullptr; ++i) {
            DDS_DataWriter *writer = DDS_DataWriterSeq_get(&writers, i);
            if (match(writer)) {
                found = writer;
            }
        }
    }
    // Releases the sequence on both paths. It holds pointers, so the writer in found is not
    // affected.
    DDS_DataWriterSeq_finalize(&writers);
    return found;
}

}  // namespace

extern "C" {

DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_name(DDS_Publisher *self, const char *datawriter_name)
{
    if (self == nullptr || datawriter_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "datawriter_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_es, "DW", datawriter_name);
    // The publisher stays locked for the whole search. The code below has no early return, so each
    // path that got the lock reaches the unlock.
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_LOCK_ENTITY_FAILURE);
        return nullptr;
    }
    // One record serves the whole search. It is initialized once, filled anew for each writer by
    // DDS_DataWriter_get_qos, and finalized after the loop.
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriter *found = findWriter(__func__, self, [&](DDS_DataWriter *writer) {
        // A writer whose QoS cannot be read or that has no name counts as no match, which also
        // keeps a null pointer away from strcmp. The comparison is exact, including upper and
        // lower case.
        return DDS_DataWriter_get_qos(writer, &qos) == DDS_RETCODE_OK && qos.publication_name.name != nullptr &&
               std::strcmp(qos.publication_name.name, datawriter_name) == 0;
    });
    DDS_DataWriterQos_finalize(&qos);
    // A failed unlock is logged, but the result of the search is still returned.
    if (DDS_Entity_unlock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return found;
}

DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_builtin_topic_key(DDS_Publisher *self,
                                                                   const struct DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    return findWriter(__func__, self, [key](DDS_DataWriter *writer) {
        // Each writer's key is read into this local record. If that fails the writer does not
        // match, and the bytes of own are not looked at.
        DDS_BuiltinTopicKey_t own;
        return DDS_DataWriter_get_builtin_topic_key(writer, &own) == DDS_RETCODE_OK &&
               std::memcmp(own.value, key->value, sizeof(own.value)) == 0;
    });
}

/* ---- Default writer QoS -------------------------------------------------------------------- */

DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos(DDS_Publisher *self, struct DDS_DataWriterQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DEFAULT_QOS_e, "DW");
    // NULL says that no topic is involved. It makes a difference just when the default is bound to
    // a profile.
    return DDS_Publisher_get_default_datawriter_qos_w_topic_name(self, qos, nullptr);
}

DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos(DDS_Publisher *self, const struct DDS_DataWriterQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_DEFAULT_QOS_e, "DW");
    // The new default is built and checked in a separate record, so a refused QoS leaves the
    // publisher's current default as it was.
    DDS_DataWriterQos candidate;
    DDS_DataWriterQos_initialize(&candidate);
    // The sentinel is recognised by address and stands for the default from
    // DDS_DataWriterQos_get_defaultI, not for the publisher's current default.
    DDS_ReturnCode_t result = qos == &DDS_DATAWRITER_QOS_DEFAULT ? DDS_DataWriterQos_get_defaultI(&candidate)
                                                                 : DDS_DataWriterQos_copy(&candidate, qos);
    // There is no topic yet, so checks that depend on one have to wait until
    // DDS_Publisher_create_datawriter_disabledI, which checks again with the topic.
    if (result == DDS_RETCODE_OK &&
        !DDS_DataWriterQos_is_consistentI(&candidate, nullptr, self->entity._participant, nullptr, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else if (result == DDS_RETCODE_OK && !DDS_DataWriterQos_is_supportedI(&candidate)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNSUPPORTED);
        result = DDS_RETCODE_UNSUPPORTED;
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_DataWriterQos_copy(&self->default_datawriter_qos, &candidate);
        // Ends an earlier binding to a profile. While this flag is set,
        // DDS_Publisher_get_default_datawriter_qos_w_topic_name reads the profile and ignores the
        // record stored above.
        self->default_datawriter_qos_from_profile = DDS_BOOLEAN_FALSE;
    }
    DDS_DataWriterQos_finalize(&candidate);
    return result;
}

DDS_ReturnCode_t DDS_Publisher_copy_from_topic_qos(DDS_Publisher *self, struct DDS_DataWriterQos *datawriter_qos,
                                                   const struct DDS_TopicQos *topic_qos)
{
    if (self == nullptr || datawriter_qos == nullptr || topic_qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : datawriter_qos == nullptr ? "datawriter_qos" : "topic_qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Changes the caller's record in place. The publisher takes no part beyond the check for NULL,
    // and neither its default nor its writers are touched.
    DDS_DataWriterQos_copy_from_topic_qosI(datawriter_qos, topic_qos);
    return DDS_RETCODE_OK;
}

/* ---- The participant's shortcuts ----------------------------------------------------------- */

DDS_DataWriter *DDS_DomainParticipant_create_datawriter(DDS_DomainParticipant *self, DDS_Topic *topic,
                                                        const struct DDS_DataWriterQos *qos,
                                                        const struct DDS_DataWriterListener *listener,
                                                        DDS_StatusMask mask)
{
    // The participant is not checked here, and a NULL result is reported as a failure to get the
    // implicit publisher. The topic and the QoS are checked further down, in the creation itself.
    DDS_Publisher *publisher = DDS_DomainParticipant_get_implicit_publisher(self);
    if (publisher == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "implicit publisher");
        return nullptr;
    }
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, qos, listener, mask);
    if (writer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, "datawriter");
    }
    return writer;
}

DDS_DataWriter *DDS_DomainParticipant_lookup_datawriter_by_name(DDS_DomainParticipant *self,
                                                                const char *datawriter_full_name)
{
    if (self == nullptr || datawriter_full_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "datawriter_full_name");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_es, "DW", datawriter_full_name);
    // A full name has at most two parts, as in "pubA::writer1", where "pubA" is looked up with the
    // lambda and "writer1" with DDS_Publisher_lookup_datawriter_by_name. The implicit publisher is
    // passed for a name without a publisher part, such as "writer1". It is read from the field and
    // not through the getter.
    return redevadi::domain::lookupByFullName<DDS_DataWriter>(
            datawriter_full_name, static_cast<DDS_Publisher *>(self->implicit_publisher),
            [self](const char *name) { return DDS_DomainParticipant_lookup_publisher_by_name(self, name); },
            DDS_Publisher_lookup_datawriter_by_name, DDS_SUBMODULE_MASK_DOMAIN, "Parse data writer full name: ",
            "Found more than two names in the data writer full name.\nExpected a maximum of two: "
            "<publisher_name>::<writer_name>");
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_datawriter(DDS_DomainParticipant *self, DDS_DataWriter *writer)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Publisher *publisher = DDS_DomainParticipant_get_implicit_publisher(self);
    if (publisher == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "implicit publisher");
        return DDS_RETCODE_ERROR;
    }
    // Reaches writers of the implicit publisher alone, because the callee refuses a writer that
    // belongs to another one. A NULL writer gives DDS_RETCODE_OK there.
    return DDS_Publisher_delete_datawriter(publisher, writer);
}

}  // extern "C"
