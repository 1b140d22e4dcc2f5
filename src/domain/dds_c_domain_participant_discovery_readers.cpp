/* The discovery component's builtin discovery readers: registering a reader with the core's
 * discovery, the readers' cache and protocol statuses and listeners by object id, and the
 * participant's queries built on them (see dds_c_domain_participant_par_impl.h for which reader
 * stands for which object id). */
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_teardown.h"
#include "subscription/dds_c_datareader_protocol.h"
#include "subscription/dds_c_subscription_impl.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/participant/dave_participant.h"
#include "dave/reader/dave_reader.h"
#include "dave/common/dave_retcode.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/topic/dds_c_topic.h"

namespace {

// Turns an object id or a publication/subscription choice into one of the participant's builtin
// readers and performs status and listener operations on it. The DDS_DomainParticipant functions
// check their arguments, and the status queries also check that the operation is legal, before
// handing the participant's discovery record to the DDS_DomainParticipantDiscovery functions,
// which find the reader through chooseReader. The outcome of that lookup decides what is logged
// and which code the caller gets. Two queries use no builtin reader and ask the core participant
// directly: the count of matched remote endpoints and the count of remaining announcements.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

/* Bits of a participant announcement's builtin-endpoint set. */
constexpr uint32_t kParticipantAnnouncer = 1u << 0;
constexpr uint32_t kParticipantDetector = 1u << 1;
constexpr uint32_t kPublicationAnnouncer = 1u << 2;
constexpr uint32_t kPublicationDetector = 1u << 3;
constexpr uint32_t kSubscriptionAnnouncer = 1u << 4;
constexpr uint32_t kSubscriptionDetector = 1u << 5;

// Keeps the reasons for a failed lookup apart, because callers answer them differently: Missing is
// an id that is accepted but has no reader at present, NeedsSpdp2 an id refused under the current
// discovery plugins, and Invalid an id that topicOf does not list.
enum class Lookup { Found, Missing, NeedsSpdp2, Invalid };

// The reader is non-null exactly when result is Found, so callers test result before they use it.
struct ReaderChoice {
    Lookup result;
    DDS_DataReader *reader;
};

// Goes from the discovery record through its core participant back to the DDS participant, because
// the builtin reader lookup takes the latter.
DDS_DomainParticipant *participantOf(DDS_DomainParticipantDiscovery *self)
{
    return self != nullptr ? DDS_DomainParticipantPresentation_record_of(self->participant) : nullptr;
}

// Several ids share one topic, so different ids can lead to the same reader: 0x1C1 and 0x100C7
// both give the participant topic. The refusal is written only when null is returned; on success
// it keeps the caller's value.
const char *topicOf(DDS_UnsignedLong objectId, bool spdp2, Lookup *refusal)
{
    switch (objectId) {
    case 0x1C1u:
    case 0x10087u:
    case 0x100C7u:
    case 0xFF0101C7u: return DDS_PARTICIPANT_TOPIC_NAME_VALUE;
    case 0x3C7u: return DDS_PUBLICATION_TOPIC_NAME_VALUE;
    case 0x4C7u: return DDS_SUBSCRIPTION_TOPIC_NAME_VALUE;
    case 0x10187u:
    case 0xFF010187u:
        // These two ids name the same participant topic as the ids above, but are refused unless
        // the SPDP2 plugin is on. The separate refusal lets the protocol status query log that
        // cause instead of an invalid id.
        if (!spdp2) {
            *refusal = Lookup::NeedsSpdp2;
            return nullptr;
        }
        return DDS_PARTICIPANT_TOPIC_NAME_VALUE;
    default: *refusal = Lookup::Invalid; return nullptr;
    }
}

// Requires a non-null self, since the discovery configuration is read at once; callers substitute
// a refusal of their own for null. The id is judged before the participant is asked for a reader,
// so a refused id never reaches that lookup.
ReaderChoice chooseReader(DDS_DomainParticipantDiscovery *self, DDS_UnsignedLong objectId)
{
    Lookup refusal = Lookup::Missing;
    const bool spdp2 = (self->discovery_config.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0;
    const char *topic = topicOf(objectId, spdp2, &refusal);
    if (topic == nullptr) {
        return {refusal, nullptr};
    }
    DDS_DataReader *reader = DDS_DomainParticipant_get_builtin_datareaderI(participantOf(self), topic);
    return {reader != nullptr ? Lookup::Found : Lookup::Missing, reader};
}

/* The builtin endpoint of a remote participant that a local builtin endpoint matches. */
uint32_t counterpartBit(DDS_UnsignedLong objectId)
{
    // A local reader id pairs with the remote announcer and a local writer id with the remote
    // detector: 0x3C7 gives kPublicationAnnouncer (value 4), while 0x3C2 gives
    // kPublicationDetector (value 8). Zero marks an id without a counterpart here, and the matched
    // count then returns 0 without visiting remote participants.
    switch (objectId) {
    case 0x1C1u:
    case 0x100C7u: return kParticipantAnnouncer;
    case 0x100C2u: return kParticipantDetector;
    case 0x3C7u: return kPublicationAnnouncer;
    case 0x3C2u: return kPublicationDetector;
    case 0x4C7u: return kSubscriptionAnnouncer;
    case 0x4C2u: return kSubscriptionDetector;
    default: return 0;
    }
}

// Sets the worker only when both pointers are present, so callers must not use it after false.
// When both are null, self is the one logged.
bool checkCall(DDS_DomainParticipant *self, const void *status, ZIZOWorker **worker)
{
    if (self == nullptr || status == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "status");
        return false;
    }
    *worker = DDS_DomainParticipant_get_workerI(self);
    return true;
}

bool legal(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(self, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                     DDS_BOOLEAN_FALSE) != DDS_BOOLEAN_FALSE;
}

// Shared body of the two public cache status queries. The order fixes the return code: null
// arguments give BAD_PARAMETER, a participant that may not be used now gives ILLEGAL_OPERATION,
// and only then can a failed read give ERROR.
DDS_ReturnCode_t cacheStatus(DDS_DomainParticipant *self, DDS_DataReaderCacheStatus *status, bool publication)
{
    ZIZOWorker *worker = nullptr;
    if (!checkCall(self, status, &worker)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!legal(self, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!DDS_DomainParticipantDiscovery_get_builtin_reader_cache_statusI(
                &self->discovery, status, publication ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "cache status");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Hands a DDS builtin reader's presentation reader to the core, together with what the core needs
// to interpret its samples: the topic kind, the transform function for that kind and the type's
// endpoint data. Nothing is logged on failure, so the caller has to act on the result.
DDS_Boolean DDS_DomainParticipantDiscovery_register_builtin_readerI(DDS_DomainParticipantDiscovery *self,
                                                                    DDS_DataReader *reader, ZIZOWorker *worker)
{
    if (self == nullptr || reader == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long kind = -1;
    // The kind is derived from the topic name, so a reader of a topic that is not builtin is
    // turned away here, before anything is registered.
    if (!DDS_Builtin_get_topic_kindI(&kind, DDS_TopicDescription_get_name(reader->topic_description))) {
        return DDS_BOOLEAN_FALSE;
    }
    const auto transform = reinterpret_cast<DISCBuiltinTopicTransform>(DDS_Builtin_get_transform_functionI(kind));
    // A reader without type support is still registered, with null endpoint data.
    void *endpointData = reader->type_support != nullptr ? reader->type_support->endpoint_data : nullptr;
    return DAVEParticipant_registerBuiltinTopic(self->participant, reader->pres_reader, kind, transform,
                                                endpointData, worker)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantDiscovery_get_builtin_reader_cache_statusI(DDS_DomainParticipantDiscovery *self,
                                                                            DDS_DataReaderCacheStatus *status,
                                                                            DDS_Boolean publication, ZIZOWorker *)
{
    // The flag selects one of two fixed ids, 0x3C7 for publications and 0x4C7 for subscriptions.
    // Neither depends on SPDP2, so a null reader here means a null self or a reader that is not
    // there.
    DDS_DataReader *reader = self != nullptr ? chooseReader(self, publication ? 0x3C7u : 0x4C7u).reader : nullptr;
    if (reader == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "built-in reader");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DataReader_get_datareader_cache_status(reader, status) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "getDataReaderCacheStatus");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantDiscovery_get_builtin_reader_protocol_statusI(DDS_DomainParticipantDiscovery *self,
                                                                               DDS_DataReaderProtocolStatus *status,
                                                                               DDS_Boolean clear,
                                                                               DDS_UnsignedLong object_id,
                                                                               ZIZOWorker *worker)
{
    // A null self is reported as a missing reader, not as a bad parameter; the public function has
    // already refused a null participant.
    const ReaderChoice choice = self != nullptr ? chooseReader(self, object_id) : ReaderChoice{Lookup::Missing, nullptr};
    switch (choice.result) {
    case Lookup::NeedsSpdp2:
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 "SPDP2 must be enabled to get config reader\n");
        return DDS_BOOLEAN_FALSE;
    case Lookup::Invalid:
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "invalid reader (OID: 0x%08X)\n",
                                 static_cast<unsigned>(object_id));
        return DDS_BOOLEAN_FALSE;
    case Lookup::Missing:
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "built-in reader: (OID: 0x%08X)\n",
                                 static_cast<unsigned>(object_id));
        return DDS_BOOLEAN_FALSE;
    case Lookup::Found: break;
    }
    // The status is read from the presentation reader into a zeroed core structure and converted
    // only after that read succeeds, so the caller's status stays untouched on failure. The clear
    // flag is passed on with the read.
    DAVEReaderProtocolStatus core{};
    if (!DAVEPsReader_getDataReaderProtocolStatus(choice.reader->pres_reader, &core, clear ? VOX_TRUE : VOX_FALSE,
                                                  worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "built-in reader (OID: 0x%08X) protocol status\n", static_cast<unsigned>(object_id));
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DataReaderProtocolStatus_from_presentation_status(status, &core);
    return DDS_BOOLEAN_TRUE;
}

// Writes the reason only on failure and only if the pointer is given, so a caller that wants to
// read it must initialize it first. The reason is a core code (DAVE_RETCODE), not a DDS return
// code. A null listener is set with an empty status mask, which switches the callbacks off.
DDS_Boolean DDS_DomainParticipantDiscovery_setBuiltinDiscReaderListener(DDS_DomainParticipantDiscovery *self,
                                                                        DDS_Long *reason, DDS_UnsignedLong object_id,
                                                                        const DDS_DataReaderListener *listener,
                                                                        ZIZOWorker *)
{
    const ReaderChoice choice = self != nullptr ? chooseReader(self, object_id) : ReaderChoice{Lookup::Invalid, nullptr};
    if (choice.result != Lookup::Found) {
        // Only an absent reader becomes NOT_FOUND. A null self, an unknown id and an id that needs
        // SPDP2 all become BAD_PARAMETER, and the public setter depends on this split.
        if (reason != nullptr) {
            *reason = choice.result == Lookup::Missing ? DAVE_RETCODE_NOT_FOUND : DAVE_RETCODE_BAD_PARAMETER;
        }
        return DDS_BOOLEAN_FALSE;
    }
    // Every status goes to the given table, whichever callbacks it fills.
    const DDS_ReturnCode_t result = DDS_DataReader_set_listener_uncheckedI(choice.reader, listener,
                                                                listener != nullptr ? ~DDS_STATUS_MASK_NONE
                                                                                    : DDS_STATUS_MASK_NONE);
    if (result != DDS_RETCODE_OK && reason != nullptr) {
        *reason = DAVE_RETCODE_ERROR;
    }
    return result == DDS_RETCODE_OK ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Reports every refusal as a plain false, without a reason, so the public getter answers ERROR for
// a missing reader where the setter answers UNSUPPORTED.
DDS_Boolean DDS_DomainParticipantDiscovery_getBuiltinDiscReaderListener(DDS_DomainParticipantDiscovery *self,
                                                                        DDS_DataReaderListener *listener,
                                                                        DDS_UnsignedLong object_id, ZIZOWorker *)
{
    const ReaderChoice choice = self != nullptr ? chooseReader(self, object_id) : ReaderChoice{Lookup::Invalid, nullptr};
    if (choice.result != Lookup::Found || listener == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DataReader_get_listenerX(choice.reader, listener) == DDS_RETCODE_OK ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_publication_reader_cache_statusI(DDS_DomainParticipant *self,
                                                                                    DDS_DataReaderCacheStatus *status)
{
    return cacheStatus(self, status, true);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_subscription_reader_cache_statusI(
        DDS_DomainParticipant *self, DDS_DataReaderCacheStatus *status)
{
    return cacheStatus(self, status, false);
}

DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_discovery_reader_protocol_statusI(
        DDS_DomainParticipant *self, DDS_DataReaderProtocolStatus *status, DDS_Boolean clear,
        DDS_UnsignedLong object_id)
{
    ZIZOWorker *worker = nullptr;
    if (!checkCall(self, status, &worker)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!legal(self, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "illegal operation\n");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!DDS_DomainParticipantDiscovery_get_builtin_reader_protocol_statusI(&self->discovery, status, clear,
                                                                            object_id, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "protocol status\n");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Counts the remote participants whose announced endpoint set contains the counterpart of the
// local endpoint. For id 0x3C7 the bit is 4, so remote sets of 0x3F, 0x0C and 0x03 give a count of
// 2: the first two contain the bit, the last does not.
DDS_Long DDS_DomainParticipant_get_matched_builtin_endpoint_countI(DDS_DomainParticipant *self,
                                                                   DDS_UnsignedLong object_id)
{
    ZIZOWorker *worker = self != nullptr ? DDS_DomainParticipant_get_workerI(self) : nullptr;
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return 1;
    }
    const uint32_t bit = counterpartBit(object_id);
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(self);
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t total = 0;
    // The bit is tested first so that no iteration is begun for an id without a counterpart. Past
    // this point the iterator is open and must be closed by the matching end call below.
    if (bit == 0 || !DAVEParticipant_beginGetRemoteParticipants(core, &iterator, &total, worker)) {
        return 0;
    }
    DDS_Long matched = 0;
    DAVERemoteParticipantInfo remote;
    DAVEParticipantParameter parameter;
    // One parameter structure is initialized before the loop, reused for each remote participant
    // and finalized once after it. An early return added inside the loop would have to finalize it
    // and end the iteration too.
    DAVEParticipantParameter_initialize(&parameter);
    while (DAVEParticipant_getNextRemoteParticipant(core, nullptr, iterator, &remote, worker)) {
        // A remote participant whose properties cannot be read is left out of the count and does
        // not stop the iteration.
        if (DAVEParticipant_getRemoteParticipantProperty(core, &parameter, &remote.guid, worker) &&
            (parameter.builtinEndpoints & bit) != 0) {
            ++matched;
        }
    }
    DAVEParticipantParameter_finalize(&parameter);
    DAVEParticipant_endGetRemoteParticipants(core, iterator, worker);
    return matched;
}

DDS_ReturnCode_t DDS_DomainParticipant_setBuiltinDiscReaderListener(DDS_DomainParticipant *self,
                                                                   DDS_UnsignedLong object_id,
                                                                   const DDS_DataReaderListener *listener)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Long reason = DAVE_RETCODE_OK;
    if (DDS_DomainParticipantDiscovery_setBuiltinDiscReaderListener(&self->discovery, &reason, object_id, listener,
                                                                    DDS_DomainParticipant_get_workerI(self))) {
        return DDS_RETCODE_OK;
    }
    // An absent reader is only a warning and yields UNSUPPORTED, so callers can tell it from a
    // real failure. For example, 0x10187 without SPDP2 is refused as NeedsSpdp2, arrives here as
    // BAD_PARAMETER and so returns ERROR.
    if (reason == DAVE_RETCODE_NOT_FOUND) {
        DDSLog_warnTemplate(kSubmodule, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                            "builtin disc reader listener, reader (OID: 0x%08X) doesn't exist\n",
                            static_cast<unsigned>(object_id));
        return DDS_RETCODE_UNSUPPORTED;
    }
    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s", "builtin disc reader listener\n");
    return DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_DomainParticipant_getBuiltinDiscReaderListener(DDS_DomainParticipant *self,
                                                                   DDS_UnsignedLong object_id,
                                                                   DDS_DataReaderListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DomainParticipantDiscovery_getBuiltinDiscReaderListener(&self->discovery, listener, object_id,
                                                                     DDS_DomainParticipant_get_workerI(self))) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "builtin disc reader listener\n");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"

extern "C" {

// Returns -1 for a null participant, which keeps that case distinct from a count of zero.
DDS_Long DDS_DomainParticipant_get_remaining_participant_writer_resend_countI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return -1;
    }
    return DAVEParticipant_getRemainingAnnouncementCount(self->discovery.participant,
                                                         DDS_DomainParticipant_get_workerI(self));
}

}  // extern "C"
