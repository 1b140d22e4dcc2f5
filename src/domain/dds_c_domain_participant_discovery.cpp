/* What a participant knows of the others: listings of the discovered participants, topics,
 * publications and subscriptions; ignoring and banishing remote entities; liveliness; and the
 * participant's discovery snapshot. The core keeps the discovery tables; these operations check,
 * convert handles, call it and map its answers. */
#include "redevadi/domain/dds_c_domain_participant_discovery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_discovery_snapshot.h"
#include "domain/dds_c_handle_guid.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_discovery_component.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "dave/security/dave_security.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "zizo/zizo_worker.h"

namespace {

using redevadi::domain::guidOfHandle;
using redevadi::domain::handleOfGuid;

// Passed with the log calls here so that their messages are filed under the domain module.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// The last GUID word that stands for a participant itself, as opposed to an endpoint, topic or
// group inside it. Handles are tested against it, and it completes the participant's own GUID in
// the snapshot header.
constexpr DDS_UnsignedLong kParticipantEntityId = 0x000001C1u;

// Turns the C boolean into a bool by comparing with DDS_BOOLEAN_FALSE, so that a nonzero value
// other than DDS_BOOLEAN_TRUE still counts as enabled.
bool participantEnabled(DDS_DomainParticipant *self)
{
    return DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(self)) != DDS_BOOLEAN_FALSE;
}

// Asks for legality without naming an exclusive area of the participant: the area argument is null
// and the flag after it is set. Listings, ignoring, banishing and resuming use this form, while
// legalAtEntity() passes the participant's own area instead. The worker must be the calling
// thread's.
bool legalAtTable(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

// The counterpart of legalAtTable() that passes the participant's own area, `_ea`, with the flag
// cleared. Entity lookup, containment and liveliness assertion go through it. Swapping the two
// forms changes which calls are refused with DDS_RETCODE_ILLEGAL_OPERATION, for instance from
// inside a callback.
bool legalAtEntity(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                     DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}



// Guards the operations that take a remote participant. The valid flag is tested first, so an
// unset handle is refused before its octets are read as a GUID. A writer's handle also fails,
// since its last GUID word differs from 0x000001C1.
bool isParticipantHandle(const DDS_InstanceHandle_t &handle)
{
    return handle.isValid != 0 && guidOfHandle(handle).value[3] == kParticipantEntityId;
}

/* Fills a handle sequence from a core iteration: an owning sequence is grown once to the count
 * announced at the start; one that does not own its buffer is filled up to its maximum. `next`
 * yields the next handle (false at the end). */
template <typename Next>
DDS_ReturnCode_t fillHandles(const char *function, DDS_InstanceHandleSeq *seq, int32_t count, const char *countName,
                             Next next)
{
    // Ownership decides two things below: whether the buffer may be grown here, and what running
    // out of room means. A loaned buffer belongs to the caller and must not be reallocated.
    const bool owning = DDS_InstanceHandleSeq_has_ownership(seq) != DDS_BOOLEAN_FALSE;
    // Grows only when the announced count exceeds the present maximum, so a larger buffer from an
    // earlier call is reused. With a maximum of 10 and a count of 3 nothing is allocated, and up
    // to 10 handles still fit. On failure the sequence's length has not been touched yet.
    if (owning && count > DDS_InstanceHandleSeq_get_maximum(seq) && !DDS_InstanceHandleSeq_set_maximum(seq, count)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    // Read after the possible growth, since this is the bound for the loop below. Reading it
    // earlier would make a freshly grown sequence look full.
    const DDS_Long maximum = DDS_InstanceHandleSeq_get_maximum(seq);
    // Emptied before the first handle is fetched, so that handles from an earlier call do not
    // survive when the listing is empty or stops early.
    DDS_InstanceHandleSeq_set_length(seq, 0);
    DDS_Long length = 0;
    DDS_InstanceHandle_t handle{};
    for (;;) {
        // `next` answers with three kinds of value: negative for a failure, 0 for the end,
        // positive when `handle` was filled. A failure leaves the handles gathered so far in the
        // sequence.
        const int more = next(&handle);
        if (more < 0) {
            return DDS_RETCODE_ERROR;
        }
        if (more == 0) {
            return DDS_RETCODE_OK;
        }
        // Room is tested only once a further handle has been obtained, so an exact fit succeeds:
        // with a maximum of 3 and three handles, the fourth call to `next` yields 0 and the result
        // is DDS_RETCODE_OK. Only a fourth handle leads into this branch.
        if (length >= maximum) {
            // An owning sequence was sized from the announced count, so one handle too many means
            // that the count and the iteration disagree, which is an error. With a loaned buffer
            // it is an expected outcome: a warning, DDS_RETCODE_OUT_OF_RESOURCES, and the first
            // `maximum` handles stay available to the caller.
            if (owning) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                    (std::string(countName) + " inconsistent with sequenceMaxLength").c_str());
                return DDS_RETCODE_ERROR;
            }
            DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // The length is raised before the element is written, so that the reference taken next
        // lies within the sequence's current length.
        ++length;
        DDS_InstanceHandleSeq_set_length(seq, length);
        *DDS_InstanceHandleSeq_get_reference(seq, length - 1) = handle;
    }
}

/* The checks the participant's queries make after their arguments: a worker for this thread,
 * the participant enabled, and the call legal on the table area or at the entity. */
enum class Legal { kAtTable, kAtEntity };

// The order matters: the legality check needs the worker, so that is fetched first. Each refusal
// has its own return code, which callers pass on unchanged. `worker` is written even when the
// result is a failure, so it may be used only after DDS_RETCODE_OK. `self` must already have been
// checked for null.
DDS_ReturnCode_t readyToQuery(const char *function, DDS_DomainParticipant *self, Legal where, ZIZOWorker **worker)
{
    *worker = DDS_DomainParticipant_get_workerI(self);
    if (*worker == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!participantEnabled(self)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    // `where` picks one of the two legality forms, and only that one is evaluated.
    if (!(where == Legal::kAtTable ? legalAtTable(self, *worker) : legalAtEntity(self, *worker))) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

/* The banish operations' checks after their arguments: the participant enabled, and the call
 * legal on the table area (refused with a message of their own). */
DDS_ReturnCode_t readyToBanish(const char *function, DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    // Unlike readyToQuery(), this takes a worker the caller has already fetched and checked,
    // because the banish operations need it before or alongside their own preconditions.
    if (!participantEnabled(self)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!legalAtTable(self, worker)) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s",
                                    "INTERNAL ERROR: illegal operation.\n");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

/* The shared prologue: self and the sequence, the worker, enabled, legal on the table area. */
DDS_ReturnCode_t listingPrologue(const char *function, DDS_DomainParticipant *self, const void *seq,
                                 const char *seqName, ZIZOWorker **worker)
{
    // `seq` is only compared with null, hence the untyped pointer. When both arguments are null
    // the log names `self`; otherwise it uses the sequence name given by the caller, so that the
    // message matches the public parameter.
    if (self == nullptr || seq == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : seqName);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return readyToQuery(function, self, Legal::kAtTable, worker);
}

// One body for publications and subscriptions: `writers` chooses the core's calls and the names in
// the messages. The iteration has three steps, begin, next and end, and once begin has succeeded,
// end must be reached on every path. That is why the result of filling is kept rather than
// returned at once.
DDS_ReturnCode_t remoteEndpoints(const char *function, DDS_DomainParticipant *self, DDS_InstanceHandleSeq *seq,
                                 DDS_Boolean selector, bool writers)
{
    ZIZOWorker *worker = nullptr;
    DDS_ReturnCode_t result =
            listingPrologue(function, self, seq, writers ? "publication_handles" : "subscription_handles", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // Read only after the prologue, which has ruled out a null `self` and a participant that is
    // not enabled.
    DAVEPsService *service = self->service.service;
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    const bool begun = writers ? DAVEPsService_beginGetRemoteWriters(service, &iterator, &count, worker)
                               : DAVEPsService_beginGetRemoteReaders(service, &iterator, &count, worker);
    // A failed begin returns without calling end, since there is no iteration to close.
    if (!begun) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s,
                            writers ? "DAVEPsWriter_beginGetRemoteWriters" : "DAVEPsWriter_beginGetRemoteReaders");
        return DDS_RETCODE_ERROR;
    }
    // Only the low octet of the caller's boolean reaches the core: 1 stays 1, and 0 stays 0.
    const int32_t low = static_cast<int32_t>(selector & 0xff);
    result = fillHandles(function, seq, count, writers ? "remoteWritersCount" : "remoteReadersCount",
                         [&](DDS_InstanceHandle_t *handle) {
                             // A fresh, zeroed record for each step, so nothing from the previous
                             // endpoint can carry over into the next handle. The adapter reports 0
                             // or 1 and never a negative value, so an error from fillHandles() in
                             // this listing comes from its own sequence checks.
                             DAVERemoteEndpointInfo remote{};
                             const bool more =
                                     writers ? DAVEPsService_getNextRemoteWriter(service, nullptr, low, iterator,
                                                                                 &remote, worker)
                                             : DAVEPsService_getNextRemoteReader(service, nullptr, low, iterator,
                                                                                 &remote, worker);
                             if (!more) {
                                 return 0;
                             }
                             *handle = handleOfGuid(remote.guid);
                             return 1;
                         });
    // Runs whether or not the filling succeeded, to give the iterator back to the core. Leaving
    // early when the buffer is too small would keep the iteration open.
    const bool ended = writers ? DAVEPsService_endGetRemoteWriters(service, iterator, worker)
                               : DAVEPsService_endGetRemoteReaders(service, iterator, worker);
    // A failed end overrides the earlier outcome, so even a complete listing, or one that ran out
    // of space, is then reported as DDS_RETCODE_ERROR. The handles already stored remain in the
    // sequence.
    if (!ended) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s,
                            writers ? "DAVEPsService_endGetRemoteWriters" : "DAVEPsService_endGetRemoteReaders");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// The order of the values matters: ignore() uses them as indexes into its table of activity names,
// so a new kind needs an entry at the same position there.
enum class Ignored { kParticipant, kTopic, kPublication, kSubscription };

// Common body of the four ignore operations. After the shared checks, `what` selects the core
// call, and a core answer of VOX_FALSE becomes a logged DDS_RETCODE_ERROR naming the kind of
// entity.
DDS_ReturnCode_t ignore(const char *function, DDS_DomainParticipant *self, const DDS_InstanceHandle_t *handle,
                        Ignored what)
{
    // A handle whose valid flag is 0 is treated like a null one. The checks run left to right, so
    // `handle` is dereferenced only when it is not null.
    if (self == nullptr || handle == nullptr || handle->isValid == 0) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DAVEGuid guid = guidOfHandle(*handle);
    // Indexed by Ignored: kParticipant is 0 and gives "DP", kSubscription is 3 and gives "DR".
    static const char *const kKinds[] = {"DP", "Topic", "DW", "DR"};
    // The scope object lives until the function returns, so it also spans the failure messages
    // logged further down. The first GUID word is passed along to tell remote entities apart.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_IGNORE_eX,
                                      kKinds[static_cast<int>(what)], guid.value[0]);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t ready = readyToQuery(function, self, Legal::kAtTable, &worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    DAVEParticipant *core = self->presentation.participant;
    bool done = false;
    const char *text = "participant";
    switch (what) {
    case Ignored::kParticipant:
        done = DAVEParticipant_ignoreRemoteParticipant(core, &guid, worker) != VOX_FALSE;
        break;
    // Topics are ignored by instance handle rather than by GUID, so the public handle is converted
    // to the core's form first. The braces give `coreHandle` a scope of its own within the switch.
    case Ignored::kTopic: {
        DAVEInstanceHandle coreHandle{};
        DDS_InstanceHandle_tcopy_to_pres_instance_handle(handle, &coreHandle);
        done = DAVEParticipant_ignoreTopicByHandle(core, nullptr, &coreHandle, worker) != VOX_FALSE;
        text = "ignore topic";
        break;
    }
    // The core ignores writers and readers through the same call, the GUID telling it which
    // endpoint is meant. The two kinds differ only in the activity name and the failure text.
    case Ignored::kPublication:
    case Ignored::kSubscription:
        done = DAVEParticipant_ignoreRemoteEndpoint(core, &guid, worker) != VOX_FALSE;
        text = what == Ignored::kPublication ? "publication" : "subscription";
        break;
    }
    if (!done) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_IGNORE_FAILURE_s, text);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Writes the three prefix words separated by commas and the entity id after a colon: the words 1,
// 2, 3 and 0x1C1 give "0x00000001,0x00000002,0x00000003:0x000001C1". That is always 43 characters,
// so the 64-octet buffer has room to spare.
std::string guidText(const DDS_UnsignedLong words[4])
{
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X,0x%08X,0x%08X:0x%08X", static_cast<unsigned>(words[0]),
                  static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]),
                  static_cast<unsigned>(words[3]));
    return text;
}

/* The participant's snapshot: a header line describing it, then the core's lines of the remote
 * participants. */
DDS_ReturnCode_t renderParticipant(void *context, char *buffer, uint64_t *length)
{
    // `context` must be the DDS_DomainParticipant the snapshot is of: this function is handed on
    // as a callback together with that pointer. On entry `length` holds the buffer's capacity. A
    // null `buffer` asks for the length alone.
    auto *self = static_cast<DDS_DomainParticipant *>(context);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_qos(self, &qos);
    // The QoS was initialized before the query, so it is finalized on this early return as well;
    // the other paths all meet at the finalize near the end.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DomainParticipantQos");
        DDS_DomainParticipantQos_finalize(&qos);
        return DDS_RETCODE_ERROR;
    }
    DAVEParticipant *core = self->presentation.participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // Saved before the text writer is given `length`, because that pointer also carries the text's
    // running length. The core later needs the original capacity.
    const uint64_t capacity = *length;
    DDS_DiscoverySnapshotText text(buffer, length);
    static const std::string kLine(76, '-');
    // `fits` is carried through the whole header: once one piece does not fit, the && stops the
    // later ones from being added, so the text cannot continue after a gap. The flag is judged
    // once, after the header.
    bool fits = text.add("\n" + kLine + "\nParticipant ");
    // The prefix comes from the participant, while the last word is set to the participant entity
    // id, so the line shows the GUID of the participant itself.
    DDS_UnsignedLong guid[4] = {self->guid[0], self->guid[1], self->guid[2], kParticipantEntityId};
    fits = fits && text.attribute("guid", guidText(guid));
    fits = fits && text.add("domain_id=" + std::to_string(DDS_DomainParticipant_get_domain_id(self)) + " ");
    // The pointer found here leads into `qos`, as do the name, role and partitions read below.
    // They may be used only until `qos` is finalized.
    DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(&qos.property,
                                                                       "dds.domain_participant.domain_tag");
    // An absent tag leaves the attribute out, whereas a tag present without a value is shown as an
    // empty one.
    if (tag != nullptr) {
        fits = fits && text.attribute("domain_tag", tag->value != nullptr ? tag->value : "");
    }
    if (qos.participant_name.name != nullptr) {
        fits = fits && text.attribute("name", qos.participant_name.name);
    }
    if (qos.participant_name.role_name != nullptr) {
        fits = fits && text.attribute("role", qos.participant_name.role_name);
    }
    // Partitions are joined with commas into a single attribute, so "A" and "B" appear as "A,B". A
    // null name adds nothing between its commas. Without partitions the attribute is left out
    // altogether.
    const DDS_Long partitions = DDS_StringSeq_get_length(&qos.partition.name);
    if (partitions > 0) {
        std::string joined;
        for (DDS_Long i = 0; i < partitions; ++i) {
            char **name = DDS_StringSeq_get_reference(&qos.partition.name, i);
            if (i > 0) {
                joined += ',';
            }
            joined += name != nullptr && *name != nullptr ? *name : "";
        }
        fits = fits && text.attribute("participant_partitions", joined);
    }
    fits = fits && text.add("\n" + kLine + "\nMatched Participants:\n" + kLine + "\n");
    // A header that does not fit ends the rendering before the core is asked for its lines; `qos`
    // is still finalized below.
    if (!fits) {
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    } else {
        // With a buffer, the core receives its start and its full capacity, not just the remaining
        // part. When only the length is wanted, the core gets the running length counted so far
        // instead, and its answer replaces that count below.
        uint64_t coreLength = buffer == nullptr ? *length : capacity;
        const DAVEReturnCode_t coreResult =
                DAVEParticipant_getStringRegisteredParticipantDiscoverySnapshot(core, buffer, &coreLength, worker);
        // A buffer that is too small is an ordinary answer, returned without a log message so that
        // the caller can retry with more room. The same core code without a buffer cannot mean
        // that, so it falls into the error branch.
        if (coreResult == DAVE_RETCODE_OUT_OF_RESOURCES && buffer != nullptr) {
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        } else if (coreResult != DAVE_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_TO_STRING_ERROR_s, "discovery snapshot (remote participants)");
            result = DDS_RETCODE_ERROR;
        } else {
            // For a length query the core's total becomes the running length, so that the closing
            // newline is counted on top of it.
            if (buffer == nullptr) {
                *length = coreLength;
            }
            if (!text.add("\n")) {
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            }
            text.finish();
        }
    }
    // Reached on success and on failure alike. A failed finalize turns even a finished text into
    // DDS_RETCODE_ERROR.
    if (DDS_DomainParticipantQos_finalize(&qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_FINALIZE_FAILURE_s, "participant qos");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

}  // namespace

extern "C" {

// Shared by the three public participant listings, which differ only in the two flags. With both
// flags false each participant from the core is listed. With either one set every candidate is
// skipped, so the iteration runs to its end and the caller receives an empty sequence with
// DDS_RETCODE_OK.
DDS_ReturnCode_t DDS_DomainParticipant_getDiscoveredParticipantsWithParams(DDS_DomainParticipant *self,
                                                                        DDS_InstanceHandleSeq *seq,
                                                                        DDS_Boolean bySubjectName,
                                                                        const char *subjectName, DDS_Boolean partial)
{
    ZIZOWorker *worker = nullptr;
    DDS_ReturnCode_t result = listingPrologue(__func__, self, seq, "participant_handles", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEParticipant *core = self->presentation.participant;
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t count = 0;
    if (!DAVEParticipant_beginGetRemoteParticipants(core, &iterator, &count, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEParticipant_beginGetRemoteParticipants");
        return DDS_RETCODE_ERROR;
    }
    result = fillHandles(__func__, seq, count, "remoteParticipantCount", [&](DDS_InstanceHandle_t *handle) {
        DAVERemoteParticipantInfo remote{};
        // The inner loop lets a skipped participant be passed over without reporting the end to
        // fillHandles(), which would take a 0 as the end of the listing. `count` therefore sizes
        // the sequence but does not promise that many handles.
        for (;;) {
            if (!DAVEParticipant_getNextRemoteParticipant(core, nullptr, iterator, &remote, worker)) {
                return 0;
            }
            /* The engine keeps a remote participant only once its announcement is whole: every
             * one it lists is complete, none partial. */
            if (partial) {
                continue;
            }
            /* Without authentication no participant has a subject name to compare. */
            if (bySubjectName) {
                continue;
            }
            *handle = handleOfGuid(remote.guid);
            // The last four octets are overwritten with 00 00 01 C1, the participant entity id
            // with its most significant octet first. The handle then names the participant itself,
            // whatever entity id the core's record carried, and has the form that
            // isParticipantHandle() looks for.
            handle->value[12] = 0x00;
            handle->value[13] = 0x00;
            handle->value[14] = 0x01;
            handle->value[15] = 0xC1;
            return 1;
        }
    });
    (void)subjectName;
    // As in remoteEndpoints(), the iteration is closed even after a failed filling, and a failure
    // to close it replaces the earlier result.
    if (!DAVEParticipant_endGetRemoteParticipants(core, iterator, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEParticipant_endGetRemoteParticipants");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}


// Finds a local entity by walking the participant's topics, or its publishers and subscribers with
// their endpoints, and comparing instance handles; the first match wins. The kind octet narrows
// the walk: 0xC2 searches writers only, 0x07 readers only. Neither argument is checked here, so
// callers must pass both non-null. Null is returned when nothing matches.
DDS_Entity *DDS_DomainParticipant_lookup_entityI(DDS_DomainParticipant *self, const DDS_BuiltinTopicKey_t *key)
{
    /* The GUID's entity kind (low octet of its last word) says what to look among: participants
     * and unknown kinds are not looked up. */
    const DDS_UnsignedLong kind = key->value[3] & 0xFFu;
    const bool topic = kind == 0x0Au;
    const bool group = kind == 0x08u || kind == 0x09u || kind == 0xC8u || kind == 0xC9u;
    const bool writer = kind == 0x02u || kind == 0x03u || kind == 0xC2u || kind == 0xC3u;
    const bool reader = kind == 0x04u || kind == 0x07u || kind == 0xC4u || kind == 0xC7u;
    // The participant's own key is turned away here, so a caller that accepts it must test for it
    // beforehand, as DDS_DomainParticipant_contains_entity() does.
    if (key->value[3] == kParticipantEntityId || !(topic || group || writer || reader)) {
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    // The key is carried through a GUID into handle form once, so that each candidate can be
    // compared by its instance handle.
    DAVEGuid guid{};
    std::memcpy(guid.value, key->value, sizeof(guid.value));
    const DDS_InstanceHandle_t wanted = handleOfGuid(guid);
    const auto matches = [&](DDS_Entity *entity) {
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
        return DDS_InstanceHandle_equals(&handle, &wanted) != DDS_BOOLEAN_FALSE;
    };
    DDS_Entity *found = nullptr;
    if (topic) {
        // Starts from the empty initializer and is finalized whether or not the query succeeded,
        // which releases whatever the query stored. A failed query gives the same answer as
        // finding nothing.
        DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
        if (DDS_DomainParticipant_get_topics(self, &topics) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; found == nullptr && i < DDS_TopicSeq_get_length(&topics); ++i) {
                DDS_Entity *entity = DDS_Topic_as_entity(DDS_TopicSeq_get(&topics, i));
                found = matches(entity) ? entity : nullptr;
            }
        }
        DDS_TopicSeq_finalize(&topics);
        return found;
    }
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    // For a reader's key the publishers are not fetched at all, and the sequence simply stays
    // empty until it is finalized.
    if ((group || writer) && DDS_DomainParticipant_get_publishers(self, &publishers) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; found == nullptr && i < DDS_PublisherSeq_get_length(&publishers); ++i) {
            DDS_Publisher *publisher = DDS_PublisherSeq_get(&publishers, i);
            // For a group key the publisher itself is the candidate and its writers are not
            // visited.
            if (group) {
                found = matches(DDS_Publisher_as_entity(publisher)) ? DDS_Publisher_as_entity(publisher) : nullptr;
                continue;
            }
            // A new sequence for each publisher, finalized before the next one is visited. The
            // `found == nullptr` tests stop both the inner and the outer loop at a match.
            DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
            if (DDS_Publisher_get_all_datawriters(publisher, &writers) == DDS_RETCODE_OK) {
                for (DDS_Long w = 0; found == nullptr && w < DDS_DataWriterSeq_get_length(&writers); ++w) {
                    DDS_Entity *entity = DDS_DataWriter_as_entity(DDS_DataWriterSeq_get(&writers, w));
                    found = matches(entity) ? entity : nullptr;
                }
            }
            DDS_DataWriterSeq_finalize(&writers);
        }
    }
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    // The group kinds do not tell publishers from subscribers here, so a group key not found among
    // the publishers is looked for among the subscribers too. A match from the first half skips
    // this one.
    if (found == nullptr && (group || reader) &&
        DDS_DomainParticipant_get_subscribers(self, &subscribers) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; found == nullptr && i < DDS_SubscriberSeq_get_length(&subscribers); ++i) {
            DDS_Subscriber *subscriber = DDS_SubscriberSeq_get(&subscribers, i);
            if (group) {
                found = matches(DDS_Subscriber_as_entity(subscriber)) ? DDS_Subscriber_as_entity(subscriber) : nullptr;
                continue;
            }
            // Mirrors the writers' search: one sequence per subscriber, released on each pass.
            DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
            if (DDS_Subscriber_get_all_datareaders(subscriber, &readers) == DDS_RETCODE_OK) {
                for (DDS_Long r = 0; found == nullptr && r < DDS_DataReaderSeq_get_length(&readers); ++r) {
                    DDS_Entity *entity = DDS_DataReader_as_entity(DDS_DataReaderSeq_get(&readers, r));
                    found = matches(entity) ? entity : nullptr;
                }
            }
            DDS_DataReaderSeq_finalize(&readers);
        }
    }
    DDS_SubscriberSeq_finalize(&subscribers);
    return found;
}

// The checked entry point: it refuses null arguments and then leaves the search to
// DDS_DomainParticipant_lookup_entityI(). Null therefore stands both for a refused call and for an
// entity that was not found; only the log tells them apart.
DDS_Entity *DDS_DomainParticipant_lookup_entity(DDS_DomainParticipant *self, const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_ENTITY);
    return DDS_DomainParticipant_lookup_entityI(self, key);
}


DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants(DDS_DomainParticipant *self,
                                                                   DDS_InstanceHandleSeq *participant_handles)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_e, "DP");
    return DDS_DomainParticipant_getDiscoveredParticipantsWithParams(self, participant_handles, DDS_BOOLEAN_FALSE, nullptr,
                                                                   DDS_BOOLEAN_FALSE);
}

// Sets the `partial` flag, for which the shared listing passes over each participant. A legal call
// thus empties the sequence and returns DDS_RETCODE_OK.
DDS_ReturnCode_t DDS_DomainParticipant_get_partially_discovered_participants(
        DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_e, "DP");
    return DDS_DomainParticipant_getDiscoveredParticipantsWithParams(self, participant_handles, DDS_BOOLEAN_FALSE, nullptr,
                                                                   DDS_BOOLEAN_TRUE);
}

// Selects by subject name, and as no participant has one to compare, a legal call yields an empty
// sequence and DDS_RETCODE_OK whatever name is given.
DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants_from_subject_name(
        DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles, const char *subject_name)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_FROM_SUBJECT_NAME_e, "DP");
    return DDS_DomainParticipant_getDiscoveredParticipantsWithParams(self, participant_handles, DDS_BOOLEAN_TRUE,
                                                                   subject_name, DDS_BOOLEAN_FALSE);
}

// Follows the same begin, fill and end pattern as the other listings, but the core yields instance
// handles here instead of GUIDs, so each is converted with the handle copy function. These are the
// handles ignore() converts back for a topic.
DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topics(DDS_DomainParticipant *self,
                                                             DDS_InstanceHandleSeq *topic_handles)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_DISCOVERED_e, "Topic");
    ZIZOWorker *worker = nullptr;
    DDS_ReturnCode_t result = listingPrologue(__func__, self, topic_handles, "topic_handles", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEParticipant *core = self->presentation.participant;
    DAVETopicTypeIterator *iterator = nullptr;
    int32_t count = 0;
    if (!DAVEParticipant_beginGetTopicTypes(core, &iterator, &count, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEParticipant_beginGetTopicTypes");
        return DDS_RETCODE_ERROR;
    }
    result = fillHandles(__func__, topic_handles, count, "topicCount", [&](DDS_InstanceHandle_t *handle) {
        DAVEInstanceHandle coreHandle{};
        if (!DAVEParticipant_getNextTopicType(core, nullptr, iterator, &coreHandle, worker)) {
            return 0;
        }
        DDS_InstanceHandle_tcopy_from_pres_instance_handle(handle, &coreHandle);
        return 1;
    });
    // Closes the iteration on every path after a successful begin, including when the sequence had
    // no room left.
    if (!DAVEParticipant_endGetTopicTypes(core, iterator, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DAVEParticipant_endGetTopicTypes");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

// The flag is handed to remoteEndpoints() as its selector, which passes the low octet on to the
// core with every step; nothing is filtered on this side.
DDS_ReturnCode_t DDS_DomainParticipant_get_publications(DDS_DomainParticipant *self,
                                                        DDS_InstanceHandleSeq *publication_handles,
                                                        DDS_Boolean include_contained_entities)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_PUBLICATION);
    return remoteEndpoints(__func__, self, publication_handles, include_contained_entities, true);
}

// Same path as the publications, with the last argument turning the core calls and messages to
// readers.
DDS_ReturnCode_t DDS_DomainParticipant_get_subscriptions(DDS_DomainParticipant *self,
                                                         DDS_InstanceHandleSeq *subscription_handles,
                                                         DDS_Boolean include_contained_entities)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_SUBSCRIPTION);
    return remoteEndpoints(__func__, self, subscription_handles, include_contained_entities, false);
}

// Answers in steps of rising cost: the GUID prefix, then the participant's own entity id, and only
// then a lookup. A refused call and an entity of another participant both give DDS_BOOLEAN_FALSE,
// but only the refused call is logged.
DDS_Boolean DDS_DomainParticipant_contains_entity(DDS_DomainParticipant *self, const DDS_InstanceHandle_t *a_handle)
{
    if (self == nullptr || a_handle == nullptr || a_handle->isValid == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "a-handle");
        return DDS_BOOLEAN_FALSE;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (!legalAtEntity(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_BOOLEAN_FALSE;
    }
    /* An entity of this participant shares its GUID prefix and is known to its tables. */
    const DAVEGuid guid = guidOfHandle(*a_handle);
    // All three prefix words must agree. A difference in any one means the entity belongs to
    // another participant, and no lookup is made.
    if (guid.value[0] != self->guid[0] || guid.value[1] != self->guid[1] || guid.value[2] != self->guid[2]) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_BuiltinTopicKey_t key{};
    for (int i = 0; i < 4; ++i) {
        key.value[i] = guid.value[i];
    }
    // The participant counts as containing itself. This has to be answered here because the
    // participant's lookup returns null for that entity id.
    if (guid.value[3] == kParticipantEntityId) {
        return DDS_BOOLEAN_TRUE;
    }
    // The prefix alone proves only where the entity would belong; a deleted or invented entity id
    // with the right prefix is sorted out by this lookup.
    return DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipant_get_participant_factoryI(self), &key) !=
                           nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipant_ignore_participant(DDS_DomainParticipant *self,
                                                          const DDS_InstanceHandle_t *handle)
{
    return ignore(__func__, self, handle, Ignored::kParticipant);
}

DDS_ReturnCode_t DDS_DomainParticipant_ignore_topic(DDS_DomainParticipant *self, const DDS_InstanceHandle_t *handle)
{
    return ignore(__func__, self, handle, Ignored::kTopic);
}

DDS_ReturnCode_t DDS_DomainParticipant_ignore_publication(DDS_DomainParticipant *self,
                                                          const DDS_InstanceHandle_t *handle)
{
    return ignore(__func__, self, handle, Ignored::kPublication);
}

DDS_ReturnCode_t DDS_DomainParticipant_ignore_subscription(DDS_DomainParticipant *self,
                                                           const DDS_InstanceHandle_t *handle)
{
    return ignore(__func__, self, handle, Ignored::kSubscription);
}

// Ignores the remote participant first and then, where keys are in use, has them renewed so that
// it is left with outdated ones. A failure in the second step returns an error although the first
// has taken effect, so DDS_RETCODE_ERROR does not mean that nothing changed.
DDS_ReturnCode_t DDS_DomainParticipant_banish_participant(DDS_DomainParticipant *self,
                                                          const DDS_InstanceHandle_t *handle)
{
    if (self == nullptr || handle == nullptr || !isParticipantHandle(*handle)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    const DAVEGuid guid = guidOfHandle(*handle);
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_BANISH_eX, "DP", guid.value[0]);
    const DDS_ReturnCode_t ready = readyToBanish(__func__, self, worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    DAVEParticipant *core = self->presentation.participant;
    /* Without authentication there are no keys to renew: banishing is ignoring. */
    const bool authenticated = DAVEParticipant_isAuthenticationEnabled(core) &&
                               DAVEParticipant_isRemoteParticipantAuthenticated(core, &guid, worker) != VOX_FALSE;
    // The authentication state was read before this call, so the decision about the keys rests on
    // how the participant stood before it was ignored.
    if (!DAVEParticipant_ignoreRemoteParticipant(core, &guid, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "Ignore remote participant.\n");
        return DDS_RETCODE_ERROR;
    }
    /* The banished participant knows the current keys: the others get new ones. It stays ignored
     * when that fails. */
    void *state = self->trust_plugins;
    const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
    // The order of the tests matters: the hooks are called only with a non-null state, and keys
    // are revised only if revision is enabled. When one of the earlier tests fails, the step is
    // skipped and the call still succeeds, with the participant ignored.
    if (authenticated && state != nullptr && trust->key_revision_enabled(state) && !trust->revise_keys(state)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "Trigger key regeneration.\n");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Ignores nobody itself: it renews the keys once, which covers the participants ignored up to
// then. Unlike banishing a single participant, where missing key revision merely skips a step, it
// is a failed precondition here, as renewal is all this operation does.
DDS_ReturnCode_t DDS_DomainParticipant_banish_ignored_participants(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_BANISH_IGNORED_PARTICIPANTS);
    const char *manual = "This API is currently only supported when enabling the security plug-ins.";
    void *state = self->trust_plugins;
    const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
    DAVEParticipant *core = self->presentation.participant;
    // These preconditions come before readyToBanish(), so a participant that is both without
    // security and not enabled reports DDS_RETCODE_PRECONDITION_NOT_MET. The null test on `state`
    // also protects the hook calls that follow.
    if (state == nullptr || core == nullptr || !DAVEParticipant_isAuthenticationEnabled(core)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_CONFIG_FAILURE_TEMPLATE,
                                 "Precondition not met because the participant has not enabled security using the "
                                 "\"com.vox.serv.load_plugin\" property. %s\n",
                                 manual);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Support and enablement are asked separately so that the log can tell plug-ins unable to
    // revise keys from a participant whose property has not switched it on.
    if (!trust->key_revision_supported(state)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "Precondition not met. %s\n", manual);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!trust->key_revision_enabled(state)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Precondition not met because the participant has not enabled key regeneration "
                                 "using the \"dds.participant.trust_plugins.key_revision_max_history_depth\" "
                                 "property.\n");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t ready = readyToBanish(__func__, self, worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    if (!trust->revise_keys(state)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "Trigger key regeneration.\n");
        return DDS_RETCODE_ERROR;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_SENDING_TEMPLATE, "%s",
                           "Banished ignored participants.\n");
    return DDS_RETCODE_OK;
}

// Checks the handle's form before anything else, then leaves the work to the discovery component
// embedded in the participant. Whether the remote participant is known is not looked up here; the
// component's answer decides.
DDS_ReturnCode_t DDS_DomainParticipant_resume_endpoint_discovery(DDS_DomainParticipant *self,
                                                                const DDS_InstanceHandle_t *remote_participant_handle)
{
    if (self == nullptr || remote_participant_handle == nullptr || !isParticipantHandle(*remote_participant_handle)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "remote_participant_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_RESUME_ENDPOINT_DISCOVERY);
    if (!participantEnabled(self)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!legalAtTable(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    const DAVEGuid remote = guidOfHandle(*remote_participant_handle);
    // The component answers 0 for success, the reverse of the core's boolean results. Nothing more
    // is logged at this level when it fails.
    if (DDS_DomainParticipantDiscovery_resume_endpoint_discovery(&self->discovery, &remote, worker) != 0) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_assert_liveliness(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_ASSERT_LIVELINESS);
    ZIZOWorker *worker = nullptr;
    // Liveliness is asserted at the entity, so the legality check runs against the participant's
    // own area, unlike the listings and the ignore operations.
    const DDS_ReturnCode_t ready = readyToQuery(__func__, self, Legal::kAtEntity, &worker);
    if (ready != DDS_RETCODE_OK) {
        return ready;
    }
    if (!DAVEParticipant_assertLiveliness(self->presentation.participant, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "assert liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Passing a null `buffer` gives the length needed, which can size the buffer for a second call. If
// more participants are discovered in between, that second call may still return
// DDS_RETCODE_OUT_OF_RESOURCES.
DDS_ReturnCode_t DDS_DomainParticipant_get_discovery_snapshot_as_string(DDS_DomainParticipant *self, char *buffer,
                                                                        DDS_UnsignedLongLong *length)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // renderParticipant() hands this pointer to the core without testing it, so its absence has to
    // be caught here.
    if (self->presentation.participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return DDS_RETCODE_ERROR;
    }
    // Rendering works on a copy, written back only on success. After a failure, including a buffer
    // that is too small, the caller's `length` still holds what was passed in.
    uint64_t value = *length;
    const DDS_ReturnCode_t result = renderParticipant(self, buffer, &value);
    if (result == DDS_RETCODE_OK) {
        *length = value;
    }
    return result;
}

// Shares the renderer with the string form: renderParticipant and `self` travel together as
// callback and context, and the snapshot helper takes care of the output. `file_name` is passed on
// unchecked, so its handling, null included, is up to that helper.
DDS_ReturnCode_t DDS_DomainParticipant_take_discovery_snapshot(DDS_DomainParticipant *self, const char *file_name)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->presentation.participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "presentation participant");
        return DDS_RETCODE_ERROR;
    }
    return DDS_DiscoverySnapshot_takeI("DomainParticipant", kSubmodule, file_name, renderParticipant, self);
}

}  // extern "C"
