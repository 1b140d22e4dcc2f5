/* Topic queries of a reader: creation with a GUID computed from the selection, the reader and a
 * counter; announcement as a service request on the participant's channel; withdrawal, deletion,
 * lookup and listing; and the conversion of a received request for the core, through which the
 * writers' side answers it (dds_c_topic_query.h). */
#include "subscription/dds_c_subscription_local.hpp"
#include "common/dds_activity.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "dave/request/dave_topic_query.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "domain/dds_c_locator_reachability_forwarder.h"
#include "osapi/osapi_hash.h"
#include "osapi/osapi_heap.h"
#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/builtin/dds_c_service_request.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "redevadi/domain/dds_c_locator_reachability.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"
#include "redevadi/subscription/dds_c_topic_query.h"
#include "redevadi/subscription/dds_c_topic_query_service.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/subscription/dds_c_datareader_matched.h"
#include "redevadi/topic/dds_c_topic.h"

using redevadi::subscription::kSubmodule;

// The public record of one query, paired with a query in the core. The core query keeps a pointer
// to this record as its user object, and the record points back to the core query. Once the pair
// exists, the record is released by the finalize hook when the core query is deleted, not by
// whoever holds the pointer.
struct DDS_TopicQueryImpl {
    // Null until DDS_TopicQuery_initialize has created the core query. The guid and selection
    // getters go straight through it, so they need a query that was fully created.
    DAVETopicQuery *pres_topic_query;
    /* The announcement's instance; DDS_HANDLE_NIL until announced. */
    DDS_InstanceHandle_t service_request_handle;
    // A pointer kept for the application. It is stored and handed back, and the release of the
    // record does not touch what it points to.
    void *user_object;
    // The reader that made the query. Deletion compares against it, and the hooks use it to reach
    // the participant, its worker and its service-request writer.
    DDS_DataReader *datareader;
    // Sent inside the announced data. For a query made through the public call it is the reader's
    // own GUID; the internal creation lets the caller name another reader.
    struct DDS_GUID_t original_related_reader_guid;
};

namespace {

// The core calls in this file take a worker, and it comes from the reader's participant.
// Initialization, enabling and finalization of a query report an error when there is none.
ZIZOWorker *workerOf(DDS_DataReader *reader)
{
    return DDS_DomainParticipant_get_workerI(reader->entity._participant);
}

/* The reader's count of topic queries made so far, advanced atomically (creations take no lock):
 * the first query of a reader gets 1. */
uint64_t nextCounter(DDS_DataReader *reader)
{
    // The atomic reference works on the plain integer stored in the reader, so other concurrent
    // accesses to that field must be atomic too. Relaxed order is enough because the value only
    // has to be distinct and orders no other data. fetch_add returns the old value, hence the
    // added 1: a stored 0 yields 1.
    std::atomic_ref<uint64_t> counter(reader->topic_query_counter);
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The two predefined selections are recognised by address, not by content. A copy of one of them
// is therefore judged like any other selection and must have a filter expression.
bool isConsistent(const DDS_TopicQuerySelection *selection)
{
    if (selection == &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL ||
        selection == &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER || selection->filter_expression != nullptr) {
        return true;
    }
    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "filter_expression cannot be NULL");
    return false;
}

/* A selection in the core's form: copies of the strings, the parameters joined with NULs. */
bool selectionToPres(const DDS_TopicQuerySelection *selection, DAVETopicQuerySelection *pres)
{
    // This overwrites the target without releasing anything, so the target must own nothing on
    // entry. When a later step fails, the strings copied so far stay in it, and the caller has to
    // finalize it.
    DAVETopicQuerySelection_initialize(pres);
    if (selection->filter_class_name != nullptr &&
        (pres->filterClassName = DDS_String_dup(selection->filter_class_name)) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy filter class name");
        return false;
    }
    if (selection->filter_expression != nullptr &&
        (pres->filterExpression = DDS_String_dup(selection->filter_expression)) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy filter expression");
        return false;
    }
    auto &parameters = const_cast<DDS_StringSeq &>(selection->filter_parameters);
    const DDS_Long count = DDS_StringSeq_get_length(&parameters);
    if (count > 0) {
        // Counts the octets of the joined form: each parameter with its NUL, plus one closing NUL.
        // For the parameters "10" and "ab" that is 1 + 3 + 3 = 7, laid out as 10, NUL, ab, NUL,
        // NUL. A null parameter counts as an empty string.
        std::size_t total = 1;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *p = DDS_StringSeq_get(&parameters, i);
            total += (p != nullptr ? std::strlen(p) : 0) + 1;
        }
        // The total is held to the largest signed 32-bit value, so the casts to uint32_t below
        // lose nothing.
        if (total > 0x7FFFFFFFu || !VOXOsapiHeap_allocateString(&pres->filterParameters.buffer, total - 1)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "convert filter parameters to a formatted string");
            return false;
        }
        char *cursor = pres->filterParameters.buffer;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *p = DDS_StringSeq_get(&parameters, i);
            const std::size_t n = p != nullptr ? std::strlen(p) : 0;
            // A null parameter is replaced by an empty literal because memcpy needs a valid
            // pointer even when it copies 0 octets.
            std::memcpy(cursor, p != nullptr ? p : "", n);
            cursor[n] = '\0';
            cursor += n + 1;
        }
        *cursor = '\0';
        // The recorded length includes the closing NUL, 7 in the example above. selectionFromPres
        // uses it as the bound of its scan.
        pres->filterParameters.length = static_cast<uint32_t>(total);
        pres->filterParameters.maximum = static_cast<uint32_t>(total);
    }
    pres->kind = selection->kind;
    return true;
}

/* The core selection back into an initialized public one. */
DDS_ReturnCode_t selectionFromPres(const DAVETopicQuerySelection *pres, DDS_TopicQuerySelection *selection)
{
    // Makes one public string match the core's. A null text clears the slot, so an old value in
    // the caller's selection cannot survive, and any other text replaces the slot's content. False
    // means that the copy could not be made.
    auto copy = [](char **slot, const char *text) {
        if (text == nullptr) {
            DDS_String_free(*slot);
            *slot = nullptr;
            return true;
        }
        return DDS_String_replace(slot, text) != nullptr;
    };
    // From here on a failure finalizes the caller's selection before returning, so a caller must
    // not finalize it a second time after an error.
    if (!copy(&selection->filter_class_name, pres->filterClassName) ||
        !copy(&selection->filter_expression, pres->filterExpression)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy TopicQuery selection");
        DDS_TopicQuerySelection_finalize(selection);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Collects pointers into the core's buffer without copying, so the number of parameters is
    // known before the public sequence is sized. They stay usable as long as the core selection is
    // not changed or released.
    std::vector<const char *> parameters;
    const char *p = pres->filterParameters.buffer;
    const char *end = p != nullptr ? p + pres->filterParameters.length : nullptr;
    // Steps from one NUL-terminated string to the next and stops at an empty string or at the end.
    // With "10" and "ab" the pointer moves from 0 to 3 to 6, where the closing NUL ends the loop.
    // strnlen keeps the scan inside the recorded length even when the last string has no NUL.
    while (p != nullptr && p < end && *p != '\0') {
        parameters.push_back(p);
        p += strnlen(p, static_cast<std::size_t>(end - p)) + 1;
    }
    const auto count = static_cast<DDS_Long>(parameters.size());
    // Also runs with a count of 0, which empties a sequence that held parameters from an earlier
    // use.
    if (!DDS_StringSeq_ensure_length(&selection->filter_parameters, count, count)) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "TopicQuery selection filter parameters");
        DDS_TopicQuerySelection_finalize(selection);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        if (DDS_String_replace(DDS_StringSeq_get_reference(&selection->filter_parameters, i), parameters[i]) ==
            nullptr) {
            DDS_TopicQuerySelection_finalize(selection);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    selection->kind = static_cast<DDS_TopicQuerySelectionKind>(pres->kind);
    return DDS_RETCODE_OK;
}

/* The GUID of a query: the MD5 digest of the selection's serialization, the reader GUID, the
 * seed GUID and the counter (8 octets, little-endian). */
DDS_ReturnCode_t computeGuid(DDS_GUID_t *guid, const DDS_TopicQuerySelection *selection, const DDS_GUID_t &reader,
                             const DDS_GUID_t &seed, uint64_t counter)
{
    // The serializer is called twice: with a null buffer it reports the size, and the second call
    // fills a buffer made for that size.
    DDS_UnsignedLong size = 0;
    if (!DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(nullptr, &size, selection)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize TopicQuery selection");
        return DDS_RETCODE_ERROR;
    }
    std::vector<uint8_t> bytes;
    try {
        // The extra 40 octets hold what is appended to the selection: 16 for the reader GUID, 16
        // for the seed GUID and 8 for the counter. The allocation failure is caught here and
        // turned into a return code, so it does not travel on as an exception.
        bytes.resize(std::size_t{size} + 40);
    } catch (const std::bad_alloc &) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(bytes.data()), &size,
                                                               selection)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize TopicQuery selection");
        return DDS_RETCODE_ERROR;
    }
    uint8_t *tail = bytes.data() + size;
    std::memcpy(tail, reader.value, 16);
    std::memcpy(tail + 16, seed.value, 16);
    // Shifting out one octet at a time gives the same digest on hosts of either byte order. A
    // counter of 258 is written as 2, 1 and then six zeros.
    for (int i = 0; i < 8; ++i) {
        tail[32 + i] = static_cast<uint8_t>(counter >> (8 * i));
    }
    // An MD5 digest is 16 octets long, which fills the GUID value exactly. The same selection,
    // reader, seed and counter give the same GUID again, so the counter is what separates two
    // equal queries of one reader.
    VOXOsapiHash_computeMd5(bytes.data(), std::size_t{size} + 40, guid->value);
    return DDS_RETCODE_OK;
}

/* The selection a query of this reader uses: the reader's own filter for
 * DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER (every sample on a plain topic). *local
 * holds what had to be made. */
const DDS_TopicQuerySelection *effectiveSelection(DDS_DataReader *reader, const DDS_TopicQuerySelection *selection,
                                                  DDS_TopicQuerySelection *local, bool *made)
{
    *made = false;
    // Compared by address, so the caller must pass the predefined object itself. Any other
    // selection is returned as it is, and nothing has to be released for it.
    if (selection != &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER) {
        return selection;
    }
    if (!DDS_TopicDescription_is_contentfiltered_topic(reader->topic_description)) {
        return &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL;
    }
    DDS_ContentFilteredTopic *filtered = DDS_ContentFilteredTopic_narrow(reader->topic_description);
    // The flag is set right after this succeeds and before the copies below. The caller's guard
    // then releases the half-filled selection when one of those copies fails, and leaves it alone
    // when the initialization itself failed.
    if (!DDS_TopicQuerySelection_initialize(local)) {
        return nullptr;
    }
    *made = true;
    if (DDS_ContentFilteredTopic_get_expression_parameters(filtered, &local->filter_parameters) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "expression parameters");
        return nullptr;
    }
    const char *expression = DDS_ContentFilteredTopic_get_filter_expression(filtered);
    if (expression == nullptr || DDS_String_replace(&local->filter_expression, expression) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "filter expression");
        return nullptr;
    }
    // A missing class name is no error, unlike a missing expression. The name is then filled in
    // with DDS_SQLFILTER_NAME when the query data is built for the announcement, if it is still
    // null by then.
    const char *className = DDS_ContentFilteredTopic_get_filter_class_name(filtered);
    if (className != nullptr && DDS_String_replace(&local->filter_class_name, className) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "filter name");
        return nullptr;
    }
    return local;
}

/* The participant's service-request writer, made on first need. */
DDS_DataWriter *serviceRequestWriterOf(DDS_DataReader *reader)
{
    return DDS_DomainParticipant_get_builtin_datawriterI(reader->entity._participant, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                         DDS_BOOLEAN_FALSE);
}

}  // namespace

extern "C" {

/* ---- Hooks of the core ------------------------------------------------------------------------ */

/* The service's enable hook: announces a query when the core enables it. */
VOXBoolean DDS_DataReader_enable_topic_queryI(void *, void *record, void *)
{
    auto *query = static_cast<DDS_TopicQuery *>(record);
    if (query == nullptr) {
        return VOX_FALSE;
    }
    // The null selection makes the announcement read the selection back from the core query, so
    // queries enabled at creation and those enabled later with their reader are announced in the
    // same way.
    if (DDS_DataReader_announce_topic_query(query->datareader, query, nullptr) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "announce TopicQuery");
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

/* The service's finalize hook: withdraws the announcement and releases the record. A failed
 * withdrawal is logged; the record still goes (the core query is gone, nothing else refers to
 * it). */
void DDS_DataReader_finalize_topic_query(void *, void *record, void *)
{
    auto *query = static_cast<DDS_TopicQuery *>(record);
    if (query == nullptr) {
        return;
    }
    // The withdrawal must come before the release, because it reads the announced instance's
    // handle from the record. A query that was not announced passes through it without any write.
    if (DDS_DataReader_dispose_topic_query(query->datareader, query) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "dispose TopicQuery");
    }
    VOXOsapiHeap_freeStructure(query);
}

/* Announces the queries of a reader that was just enabled. */
void DDS_DataReader_enable_topic_queriesI(DDS_DataReader *self)
{
    // Queries made while the reader was disabled exist in the core but are not announced yet.
    // Enabling each one calls the enable hook, which writes the announcement. A failure is logged
    // and the loop goes on, so one bad query does not hold back the rest.
    for (DAVETopicQuery *q = DAVEPsReader_getFirstTopicQuery(self->pres_reader); q != nullptr;
         q = DAVEPsReader_getNextTopicQuery(self->pres_reader, q)) {
        if (!DAVETopicQuery_enable(q, workerOf(self))) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "enable TopicQuery");
        }
    }
}

/* ---- Public operations ------------------------------------------------------------------------ */

DDS_TopicQuery *DDS_DataReader_create_topic_query(DDS_DataReader *self, const struct DDS_TopicQuerySelection *selection)
{
    if (self == nullptr || selection == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "selection");
        return nullptr;
    }
    // The internal creation pushes the activity: pushing it here too would frame its lines twice.
    if (!DDS_DomainParticipant_is_service_request_channel_enabledI(self->entity._participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s,
                         "topic query because the service request channel is disabled by the "
                         "discovery_config.enabled_builtin_channels QoS policy.");
        return nullptr;
    }
    // The reader's own GUID is used both as the related reader that is announced and as the seed
    // of the query's GUID. The internal creation exists for callers that need other values for
    // these.
    DDS_GUID_t reader = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DataReader_as_entity(self), &reader);
    return DDS_DataReader_create_topic_queryI(self, selection, &reader, &reader);
}

DDS_ReturnCode_t DDS_DataReader_delete_topic_query(DDS_DataReader *self, DDS_TopicQuery *topic_query)
{
    if (self == nullptr || topic_query == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_query");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_e, "TOPIC QUERY");
    // Checked before anything is changed: the query lives in its own reader's list in the core, so
    // a different reader must not delete it. The test reads the record, so the pointer must still
    // refer to a live query.
    if (topic_query->datareader != self) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_s, "DataReader is not owner of the specified TopicQuery");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // After success the finalize hook has released the record, so the caller's pointer may no
    // longer be used. After a failure the error code is passed on unchanged.
    const DDS_ReturnCode_t result = DDS_TopicQuery_finalize(topic_query);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "TopicQuery");
    }
    return result;
}

DDS_TopicQuery *DDS_DataReader_lookup_topic_query(DDS_DataReader *self, const struct DDS_GUID_t *guid)
{
    if (self == nullptr || guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "guid");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_TQ);
    ZIZOWorker *worker = workerOf(self);
    // The participant is asked first whether the operation is allowed in the present context. If
    // it is not, the lookup returns null, as it does for an unknown GUID, but with a log message.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    // The core searches by the 16 octets of the GUID and returns its own query object. The public
    // record is reached through the user object that DDS_TopicQuery_initialize stored there.
    DAVETopicQuery *found = DAVEPsReader_lookupTopicQueryByGuid(self->pres_reader, guid->value, worker);
    return found != nullptr ? static_cast<DDS_TopicQuery *>(DAVETopicQuery_getUserObject(found)) : nullptr;
}

DDS_ReturnCode_t DDS_DataReader_get_all_topic_queries(DDS_DataReader *self, struct DDS_TopicQuerySeq *topic_queries)
{
    if (self == nullptr || topic_queries == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_queries");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_ALL_TQ);
    DDS_Entity *entity = DDS_DataReader_as_entity(self);
    // The lock is held until the unlock near the end. The steps between them record their failure
    // in result and do not return, because an early return would leave the reader locked.
    if (DDS_Entity_lock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // A sequence that owns its memory may be enlarged to fit. A sequence with lent memory keeps
    // its maximum, and the loop below reports when that is too small.
    const bool owned = DDS_TopicQuerySeq_has_ownership(topic_queries);
    DDS_Long maximum = DDS_TopicQuerySeq_get_maximum(topic_queries);
    const DDS_Long count = DAVEPsReader_getTopicQueryCount(self->pres_reader);
    if (owned && count > maximum) {
        if (!DDS_TopicQuerySeq_set_maximum(topic_queries, count)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "sequence maximum");
            result = DDS_RETCODE_ERROR;
        }
        maximum = count;
    }
    // The length is set to 0 first and grows by one per query, so at each moment it covers only
    // elements that have been written, also when the loop stops early.
    if (result == DDS_RETCODE_OK && !DDS_TopicQuerySeq_set_length(topic_queries, 0)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "length");
        result = DDS_RETCODE_ERROR;
    }
    DDS_Long i = 0;
    for (DAVETopicQuery *q = DAVEPsReader_getFirstTopicQuery(self->pres_reader);
         result == DDS_RETCODE_OK && q != nullptr; q = DAVEPsReader_getNextTopicQuery(self->pres_reader, q), ++i) {
        // With 3 queries and a lent sequence of maximum 2, two records are stored and the third
        // step returns DDS_RETCODE_OUT_OF_RESOURCES with those two in place. An owned sequence was
        // sized from the count, so getting here means that the walk found more queries than were
        // counted.
        if (i >= maximum) {
            if (owned) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "length inconsistent with max_length");
                result = DDS_RETCODE_ERROR;
            } else {
                DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            }
            break;
        }
        if (!DDS_TopicQuerySeq_set_length(topic_queries, i + 1)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "length");
            result = DDS_RETCODE_ERROR;
            break;
        }
        *DDS_TopicQuerySeq_get_reference(topic_queries, i) = static_cast<DDS_TopicQuery *>(DAVETopicQuery_getUserObject(q));
    }
    // A failed unlock is logged, but it does not change the result of the listing.
    if (DDS_Entity_unlock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return result;
}

DDS_ReturnCode_t DDS_TopicQuery_get_guid(DDS_TopicQuery *self, struct DDS_GUID_t *guid)
{
    if (self == nullptr || guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "guid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::memcpy(guid->value, DAVETopicQuery_getGuid(self->pres_topic_query)->value, 16);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQuery_get_selection(DDS_TopicQuery *self, struct DDS_TopicQuerySelection *selection)
{
    if (self == nullptr || selection == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "selection");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The selection must be initialized by the caller, since its old strings are replaced or
    // freed. When copying fails it comes back already finalized.
    return selectionFromPres(DAVETopicQuery_getSelection(self->pres_topic_query), selection);
}

DDS_DataReader *DDS_TopicQuery_get_datareader(DDS_TopicQuery *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "topic query");
        return nullptr;
    }
    return self->datareader;
}

void DDS_TopicQuery_set_user_object(DDS_TopicQuery *self, void *user_object)
{
    // A null query is ignored without a message, and the getter below answers null for it.
    if (self != nullptr) {
        self->user_object = user_object;
    }
}

void *DDS_TopicQuery_get_user_object(DDS_TopicQuery *self)
{
    return self != nullptr ? self->user_object : nullptr;
}

/* ---- The receiving side: a request for the core ----------------------------------------------- */

/* The forwarder's topic-query slots: the request the core lends is viewed as a DDS_ServiceRequest
 * whose body is lent the request's octets. */
static VOXBoolean transformSampleToPres(const char *, int32_t selector, const DAVESampleInfo *info,
                                        DAVETopicQueryData *data, const DAVEServiceRequestView *view)
{
    if (info == nullptr || data == nullptr || view == nullptr) {
        return VOX_FALSE;
    }
    DDS_ServiceRequest request;
    // The request lives on the stack, so it is cleared before the initializer runs and no field
    // holds leftover stack content.
    std::memset(&request, 0, sizeof(request));
    if (!DDS_ServiceRequest_initialize(&request)) {
        return VOX_FALSE;
    }
    // For the topic-query selector the id carried by the request itself is kept, so that the
    // decoding step can still refuse a request whose own id disagrees.
    request.service_id = selector == DDS_TOPIC_QUERY_SERVICE_REQUEST_ID ? view->serviceId : selector;
    std::memcpy(request.instance_id.value, view->instanceId, 16);
    const auto length = static_cast<DDS_Long>(view->bodyLength);
    // A missing body counts as success and leaves the sequence empty. That suits a sample without
    // valid data, whose body is not read. A sample marked valid fails later in decoding, which
    // requires a body of at least one octet.
    const bool lent = view->body == nullptr ||
                      DDS_OctetSeq_loan_contiguous(&request.request_body,
                                                   const_cast<DDS_Octet *>(reinterpret_cast<const DDS_Octet *>(view->body)),
                                                   length, length);
    const DDS_Boolean result =
            lent ? DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(info, data, &request) : DDS_BOOLEAN_FALSE;
    // The octets belong to the view, so the loan is ended before the request is finalized. Nothing
    // is unlent when no body was lent.
    if (lent && view->body != nullptr) {
        DDS_OctetSeq_unloan(&request.request_body);
    }
    DDS_ServiceRequest_finalize(&request);
    return result ? VOX_TRUE : VOX_FALSE;
}

static VOXBoolean returnPresSampleLoan(const char *, int32_t, DAVETopicQueryData *data)
{
    return DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(nullptr, data) ? VOX_TRUE : VOX_FALSE;
}

/* ---- The builtin channel forwarder ---------------------------------------------------------- */

/* Each slot selects its handler from the channel's topic name (compared byte for byte) and, on
 * the service-request channel, from the service id; whatever it does not serve it refuses with a
 * message naming the name or the id. Topic queries (id 1) are received; locator-reachability
 * requests (id 2) are sent and received; instance-state requests (id 3) are made and deleted
 * here (the core encodes their bodies itself). On the security plug-ins' generic-message channel
 * the selector is the message kind and every kind goes to the generic-message plug-in, but for
 * -1 in creation and deletion, which selects the data-holder plug-in; the channel context is then
 * the channel's sample source (the channel and the template to copy, if any). */
namespace {

// The forwarder's refusals are logged under the builtin submodule, unlike the other messages of
// this file, which use the subscription one.
constexpr DDS_UnsignedLong kForwarderSubmodule = DDS_SUBMODULE_MASK_BUILTIN;

bool isServiceRequestChannel(const char *channel)
{
    return channel != nullptr && std::strcmp(channel, DDS_SERVICE_REQUEST_TOPIC_NAME) == 0;
}

/* The generic-message channel's plug-ins belong to the security adapter, which installs its
 * operations as the library loads. */
const DDS_DomainParticipantTrustHooks *genericMessageChannel(const char *channel)
{
    // The result is null for any other channel name and also when no hooks are installed. The
    // slots that ask for it treat both alike and refuse the channel.
    return channel != nullptr && std::strcmp(channel, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME) == 0
                   ? DDS_DomainParticipant_get_trust_hooksI()
                   : nullptr;
}

/* The refusals, logged for the slot `function` that refuses: `head` is the template of the slot
 * (validate or bad parameter). */
void refuseChannel(const char *function, const VOXLogMessageTemplate &head, const char *channel)
{
    // The slot's name is a parameter because __func__ in here would name this helper. A null
    // channel is printed as the text NULL, since a null pointer must not reach the %s conversion.
    DDSLog_exceptionTemplateFor(function, kForwarderSubmodule, head, "Unexpected channel topic name (%s).",
                                channel != nullptr ? channel : "NULL");
}

void refuseId(const char *function, const VOXLogMessageTemplate &head, int32_t selector)
{
    DDSLog_exceptionTemplateFor(function, kForwarderSubmodule, head, "Unexpected service ID (%d).",
                                static_cast<int>(selector));
}

void *forwarderCreateSample(const char *channel, int32_t selector, void *context, ZIZOWorker *worker)
{
    if (!isServiceRequestChannel(channel)) {
        if (const DDS_DomainParticipantTrustHooks *trust = genericMessageChannel(channel)) {
            return trust->channel_create_sample(selector, context, worker);
        }
        refuseChannel(__func__, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, channel);
        return nullptr;
    }
    // The context means something different for each service: here it is the GUID given to the new
    // sample, while the instance-state case below ignores it and uses the worker.
    if (selector == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        return DDS_LocatorReachabilityPlugin_create_sample(static_cast<const DAVEGuid *>(context));
    }
    if (selector == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
        return DDS_InstanceStateRequest_create_sample(worker);
    }
    // Topic-query requests end up here too: the announcement builds its own request and writes it
    // directly, without asking this slot for a sample.
    refuseId(__func__, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, selector);
    return nullptr;
}

void forwarderDeleteSample(const char *channel, int32_t selector, void *context, void *sample, ZIZOWorker *worker)
{
    if (!isServiceRequestChannel(channel)) {
        if (const DDS_DomainParticipantTrustHooks *trust = genericMessageChannel(channel)) {
            trust->channel_delete_sample(selector, context, sample, worker);
            return;
        }
        refuseChannel(__func__, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, channel);
        return;
    }
    // Both services use a DDS_ServiceRequest as their sample, so one destroy call covers what
    // forwarderCreateSample returned for either id.
    if (selector == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID || selector == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
        DDS_ServiceRequestPluginSupport_destroy_data(static_cast<DDS_ServiceRequest *>(sample));
        return;
    }
    refuseId(__func__, VOX_LOG_FAILED_TO_VALIDATE_TEMPLATE, selector);
}

VOXBoolean forwarderTransformSampleFromPres(const char *channel, int32_t selector, void *context, void *sample,
                                            const void *presSample)
{
    // The same pattern opens the other slots: the service-request channel is handled by id, the
    // generic-message channel goes to the hooks, and any other name is refused. The selector is
    // not passed on here, because the hook for this conversion does not take one.
    if (!isServiceRequestChannel(channel)) {
        if (const DDS_DomainParticipantTrustHooks *trust = genericMessageChannel(channel)) {
            return trust->channel_sample_from_pres(sample, presSample) ? VOX_TRUE : VOX_FALSE;
        }
        refuseChannel(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, channel);
        return VOX_FALSE;
    }
    if (selector == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        return dds::reachability::transformSampleFromPres(channel, selector, sample, presSample);
    }
    if (selector == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
        // The context is the request's instance id in the core's form.
        return DDS_InstanceStateRequest_transform_sample_from_pres(
                static_cast<DDS_ServiceRequest *>(sample), static_cast<const DAVEGuid *>(context),
                static_cast<const DAVEInstanceStateRequest *>(presSample));
    }
    refuseId(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, selector);
    return VOX_FALSE;
}

VOXBoolean forwarderReturnSampleLoan(const char *, int32_t, void *, void *)
{
    // This slot has no serving channel, so it refuses without looking at its arguments.
    DDSLog_exceptionTemplate(kForwarderSubmodule, VOX_LOG_EMPTY_TEMPLATE, "%s",
                             "No builtin channel currently supports this function");
    return VOX_FALSE;
}

/* A received instance-state request, as the core hands it over, seen as the channel sample it
 * arrived as (its body lent, not copied) and decoded into the core's record. */
VOXBoolean transformInstanceStateToPres(DAVEInstanceStateRequest *presSample, const DAVEServiceRequestView *view)
{
    DDS_ServiceRequest request = DDS_SERVICE_REQUEST_DEFAULT;
    // Without a view the default request, with an empty body, is passed on, and the decoder
    // decides what to make of it.
    if (view != nullptr) {
        request.service_id = view->serviceId;
        std::memcpy(request.instance_id.value, view->instanceId, sizeof request.instance_id.value);
        // A body of length 0 is not lent, so the sequence keeps its ownership and the check below
        // leaves it alone.
        if (view->body != nullptr && view->bodyLength > 0) {
            DDS_OctetSeq_loan_contiguous(&request.request_body, const_cast<DDS_Octet *>(view->body),
                                         static_cast<DDS_Long>(view->bodyLength),
                                         static_cast<DDS_Long>(view->bodyLength));
        }
    }
    const DDS_Boolean ok = DDS_InstanceStateRequest_transform_sample_to_pres(&request, presSample);
    // Ownership tells whether a loan took place: a sequence with lent memory does not own it. The
    // loan is ended before the request goes out of scope, because the octets remain the core's.
    if (DDS_OctetSeq_has_ownership(&request.request_body) == DDS_BOOLEAN_FALSE) {
        DDS_OctetSeq_unloan(&request.request_body);
    }
    return ok != DDS_BOOLEAN_FALSE ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean forwarderTransformSampleToPres(const char *channel, int32_t selector, void *context, void *presSample,
                                          const void *sample)
{
    if (!isServiceRequestChannel(channel)) {
        if (const DDS_DomainParticipantTrustHooks *trust = genericMessageChannel(channel)) {
            return trust->channel_sample_to_pres(presSample, sample) ? VOX_TRUE : VOX_FALSE;
        }
        refuseChannel(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, channel);
        return VOX_FALSE;
    }
    // On this channel the core hands over a view of the received request. The context depends on
    // the service: a buffer pool for locator reachability, the sample's info for topic queries,
    // and nothing that is used for instance state.
    const auto *view = static_cast<const DAVEServiceRequestView *>(sample);
    if (selector == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        return dds::reachability::transformToPres(channel, selector,
                                                  static_cast<DAVELocatorReachabilitySample *>(presSample),
                                                  static_cast<ZIZOFastBufferPool *>(context), view);
    }
    if (selector == DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        return transformSampleToPres(channel, selector, static_cast<const DAVESampleInfo *>(context),
                                     static_cast<DAVETopicQueryData *>(presSample), view);
    }
    if (selector == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
        return transformInstanceStateToPres(static_cast<DAVEInstanceStateRequest *>(presSample), view);
    }
    refuseId(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, selector);
    return VOX_FALSE;
}

VOXBoolean forwarderReturnPresSampleLoan(const char *channel, int32_t selector, void *context, void *presSample)
{
    // Unlike the conversion slots, this one does not consult the hooks, so the generic-message
    // channel is refused here like any unknown name.
    if (!isServiceRequestChannel(channel)) {
        refuseChannel(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, channel);
        return VOX_FALSE;
    }
    if (selector == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID) {
        return dds::reachability::returnLoan(channel, selector, static_cast<DAVELocatorReachabilitySample *>(presSample),
                                             static_cast<ZIZOFastBufferPool *>(context));
    }
    // Counterpart of the topic-query branch in the conversion to the core: it releases the
    // selection strings that the conversion copied into the data.
    if (selector == DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        return returnPresSampleLoan(channel, selector, static_cast<DAVETopicQueryData *>(presSample));
    }
    DDSLog_exceptionTemplate(kForwarderSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "Unexpected service-id (%d).",
                             static_cast<int>(selector));
    return VOX_FALSE;
}

VOXBoolean forwarderGetSampleBody(const char *channel, int32_t selector, void *sample, const uint8_t **body,
                                  uint32_t *length)
{
    if (!isServiceRequestChannel(channel)) {
        refuseChannel(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, channel);
        return VOX_FALSE;
    }
    // These are the two services whose samples forwarderCreateSample makes. The reachability
    // helper reads the body for both ids, so a change to that helper affects instance-state
    // requests as well.
    if (selector == DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID || selector == DDS_INSTANCE_STATE_SERVICE_REQUEST_ID) {
        return dds::reachability::getSampleBody(channel, selector, sample, body, length);
    }
    refuseId(__func__, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, selector);
    return VOX_FALSE;
}

}  // namespace

// The slots are filled by position, so the order must match the members of
// DAVEBuiltinChannelForwarder. Two slots with the same signature could be swapped without the
// compiler noticing.
const struct DAVEBuiltinChannelForwarder DDS_BUILTIN_CHANNEL_FORWARDER = {
        &forwarderCreateSample,        &forwarderDeleteSample,         &forwarderTransformSampleFromPres,
        &forwarderReturnSampleLoan,    &forwarderTransformSampleToPres, &forwarderReturnPresSampleLoan,
        &forwarderGetSampleBody};

/* ---- Requests ------------------------------------------------------------------------------- */

DDS_Boolean DDS_TopicQueryHelper_topic_query_selection_is_consistentI(const struct DDS_TopicQuerySelection *selection)
{
    // Adds the null check that isConsistent does not make. The predefined selections still have to
    // be passed by address to be recognised.
    return selection != nullptr && isConsistent(selection) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TopicQuerySelection_to_pres(const struct DDS_TopicQuerySelection *selection,
                                            struct DAVETopicQuerySelection *pres)
{
    if (selection == nullptr || pres == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, selection == nullptr ? "selection" : "pres");
        return DDS_BOOLEAN_FALSE;
    }
    // The old content is released first, because selectionToPres begins by overwriting the target
    // without freeing it. The target must therefore be initialized on entry, even for its first
    // use.
    DAVETopicQuerySelection_finalize(pres);
    return selectionToPres(selection, pres) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_TopicQueryHelper_compute_topic_query_guid(struct DDS_GUID_t *guid,
                                                               const struct DDS_TopicQuerySelection *selection,
                                                               const struct DDS_GUID_t *reader_guid,
                                                               const struct DDS_GUID_t *seed_guid,
                                                               DDS_UnsignedLongLong counter)
{
    if (guid == nullptr || selection == nullptr || reader_guid == nullptr || seed_guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "guid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Exposes the same digest that query creation uses, with the counter chosen by the caller. The
    // predefined selections are not resolved here, so to get the GUID of an existing query the
    // caller must pass the selection that was in effect.
    return computeGuid(guid, selection, *reader_guid, *seed_guid, counter);
}

DDS_Boolean DDS_TopicQueryHelper_topic_query_to_octet_seq(const struct DDS_TopicQueryData *data,
                                                          struct DDS_OctetSeq *octets)
{
    DDS_UnsignedLong size = 0;
    // The null tests stand first in the condition, so the serializer is not reached with a missing
    // argument. With a null buffer it only reports the size needed.
    if (data == nullptr || octets == nullptr || !DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &size, data)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get serialized length of the topic query");
        return DDS_BOOLEAN_FALSE;
    }
    // Sequence lengths are signed, so a size above 0x7FFFFFFF is refused before the casts could
    // make it negative. The sequence is then given exactly the serialized length.
    if (size > 0x7FFFFFFFu || !DDS_OctetSeq_ensure_length(octets, static_cast<DDS_Long>(size), static_cast<DDS_Long>(size))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "ensure length for OctetSeq for TopicQueryData");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(DDS_OctetSeq_get_contiguous_buffer(octets)),
                                                          &size, data)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize the topic query");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQueryHelper_topic_query_from_octet_seq(struct DDS_TopicQueryData *data,
                                                            const struct DDS_OctetSeq *octets)
{
    // The const is removed because the sequence accessors take a non-const pointer. The sequence
    // is only read here.
    auto *body = const_cast<DDS_OctetSeq *>(octets);
    const DDS_Long length = body != nullptr ? DDS_OctetSeq_get_length(body) : 0;
    const auto *buffer = body != nullptr ? DDS_OctetSeq_get_contiguous_buffer(body) : nullptr;
    // An absent or empty sequence counts as a failure, as there is nothing to decode. The tests
    // come before the call, so the length cast to unsigned is known to be positive.
    if (data == nullptr || buffer == nullptr || length <= 0 ||
        !DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(data, reinterpret_cast<const char *>(buffer),
                                                              static_cast<DDS_UnsignedLong>(length))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "deserialize TopicQuery from cdr buffer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQueryHelper_topic_query_data_from_service_request(struct DDS_TopicQueryData *data,
                                                                       const struct DDS_ServiceRequest *request)
{
    if (data == nullptr || request == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, data == nullptr ? "data" : "request");
        return DDS_BOOLEAN_FALSE;
    }
    // The service-request channel is shared by several services. The body may be read as a topic
    // query only when the id says so, since another service's body has a different layout.
    if (request->service_id != DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_s,
                         "invalid service request sample. Service ID does not correspond with topic query");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TopicQueryHelper_topic_query_from_octet_seq(data, &request->request_body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "topic query data from service request's body");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_topic_query_data(struct DDS_TopicQueryData *data, DDS_DataReader *reader,
                                                                  const struct DDS_TopicQuerySelection *selection,
                                                                  const struct DDS_GUID_t *original_related_reader_guid)
{
    if (data == nullptr || reader == nullptr || selection == nullptr || original_related_reader_guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "topic query data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // From here on the data owns memory. The later failures go through the fail helper below,
    // which finalizes it, so a caller has something to release only when this function succeeds.
    if (!DDS_TopicQueryData_initialize(data)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "topic query data");
        return DDS_RETCODE_ERROR;
    }
    auto fail = [data](DDS_ReturnCode_t code) {
        DDS_TopicQueryData_finalize(data);
        return code;
    };
    data->original_related_reader_guid = *original_related_reader_guid;
    if (reader->topic_description == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "topic description");
        return fail(DDS_RETCODE_ERROR);
    }
    const char *topic = DDS_TopicDescription_get_name(reader->topic_description);
    if (topic == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "topic name");
        return fail(DDS_RETCODE_ERROR);
    }
    if (DDS_String_replace(&data->topic_name, topic) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "topic name");
        return fail(DDS_RETCODE_ERROR);
    }
    if (!DDS_TopicQuerySelection_copy(&data->topic_query_selection, selection)) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "topic query selection");
        return fail(DDS_RETCODE_ERROR);
    }
    // A query without a class name is announced with DDS_SQLFILTER_NAME, so the receiver gets an
    // explicit filter. Only this copy is changed: the core's selection and the digest already
    // computed for the GUID are untouched.
    if (data->topic_query_selection.filter_class_name == nullptr &&
        DDS_String_replace(&data->topic_query_selection.filter_class_name, DDS_SQLFILTER_NAME) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy filter class name");
        return fail(DDS_RETCODE_ERROR);
    }
    DDS_LongLong epoch = 0;
    const DDS_ReturnCode_t got = DDS_DataReader_get_property_change_epoch(reader, &epoch);
    if (got != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get local reader change epoch");
        return fail(got);
    }
    // Splits the reader's 64-bit change epoch into the two halves of a sequence number: 4294967301
    // becomes high 1 and low 5. The work is done on an unsigned value so that the shift and the
    // mask act on plain bits. The receiving side joins the halves again.
    const auto value = static_cast<uint64_t>(epoch);
    data->sync_sequence_number.high = static_cast<DDS_Long>(value >> 32);
    data->sync_sequence_number.low = static_cast<DDS_UnsignedLong>(value & 0xFFFFFFFFu);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQueryHelper_initialize_service_request(const struct DDS_TopicQueryData *data,
                                                                 struct DDS_ServiceRequest *request,
                                                                 const struct DDS_GUID_t *guid)
{
    if (data == nullptr || request == nullptr || guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "service request");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The request must already be initialized, because its body sequence is resized and filled in
    // place.
    request->service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
    // The query's GUID becomes the instance id, so a query has its own instance on the channel and
    // can be withdrawn without touching the others.
    request->instance_id = *guid;
    if (!DDS_TopicQueryHelper_topic_query_to_octet_seq(data, &request->request_body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize the topic query");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/* ---- The builtin-channel plug-in -------------------------------------------------------------- */

DDS_Boolean DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(const struct DAVESampleInfo *info,
                                                                     struct DAVETopicQueryData *data,
                                                                     const struct DDS_ServiceRequest *request)
{
    if (info == nullptr || data == nullptr || request == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "topic query request");
        return DDS_BOOLEAN_FALSE;
    }
    // Starts from the default value, so that the cleanup on return and the epoch computed at the
    // end have defined input even when no body is decoded.
    DDS_TopicQueryData decoded = DDS_TOPIC_QUERY_DATA_DEFAULT;
    // Its destructor finalizes the decoded data on the return paths that follow, so the early
    // failure returns need no cleanup of their own.
    struct Finalize {
        DDS_TopicQueryData *data;
        ~Finalize() { DDS_TopicQueryData_finalize(data); }
    } finalize{&decoded};
    // The GUIDs and the instance handle are filled in for samples with and without valid data, so
    // the core can tell which query is meant when a withdrawal arrives without a body.
    DDS_GUID_copy_to_pres_guid(&request->instance_id, &data->guid);
    DDS_GUID_t related;
    std::memcpy(related.value, info->relatedReaderGuid.value, 16);
    DDS_GUID_copy_to_pres_guid(&related, &data->relatedReaderGuid);
    data->instanceHandle = info->instanceHandle;
    if (info->validData) {
        if (!DDS_TopicQueryHelper_topic_query_data_from_service_request(&decoded, request)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "retrieve topic query data from service request");
            return DDS_BOOLEAN_FALSE;
        }
        // The selection came from a remote reader, so it is checked like a local one. The decoded
        // copy is a local object and cannot match a predefined selection by address, so it must
        // carry a filter expression.
        if (!isConsistent(&decoded.topic_query_selection)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "inconsistent topic query");
            return DDS_BOOLEAN_FALSE;
        }
        // Releases what an earlier use of this data left behind, since selectionToPres would
        // overwrite those pointers without freeing them.
        DAVETopicQuerySelection_finalize(&data->selection);
        if (!selectionToPres(&decoded.topic_query_selection, &data->selection)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy to pres");
            return DDS_BOOLEAN_FALSE;
        }
        if (decoded.topic_name != nullptr && (data->topicName = DDS_String_dup(decoded.topic_name)) == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy to pres");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // Joins the halves that the sender split: high 1 and low 5 give 4294967301. The high half is
    // first cast to an unsigned 32-bit value because the braces do not accept a conversion from a
    // signed variable.
    data->syncEpoch = (uint64_t{static_cast<uint32_t>(decoded.sync_sequence_number.high)} << 32) |
                      decoded.sync_sequence_number.low;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(void *, struct DAVETopicQueryData *data)
{
    if (data != nullptr) {
        // Frees the copied selection but not the data structure itself, which belongs to the
        // caller.
        DAVETopicQuerySelection_finalize(&data->selection);
    }
    return DDS_BOOLEAN_TRUE;
}

struct DDS_ServiceRequest *DDS_TopicQueryBuiltinChannelPlugin_createSample(const struct DAVEGuid *guid)
{
    DDS_ServiceRequest *sample = nullptr;
    // The null test comes first, so nothing is allocated when there is no GUID to put into the
    // sample.
    if (guid == nullptr || !VOXOsapiHeap_allocateStructure(&sample, DDS_ServiceRequest)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "ServiceRequest");
        return nullptr;
    }
    // The allocated memory is cleared before the fields are set, so that fields not named here
    // start at zero.
    std::memset(sample, 0, sizeof(*sample));
    sample->service_id = DDS_TOPIC_QUERY_SERVICE_REQUEST_ID;
    DDS_GUID_copy_from_pres_guid(&sample->instance_id, guid);
    if (!DDS_OctetSeq_initialize(&sample->request_body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "request_body");
        VOXOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

void DDS_TopicQueryBuiltinChannelPlugin_deleteSample(struct DDS_ServiceRequest *sample)
{
    if (sample == nullptr) {
        return;
    }
    if (!DDS_OctetSeq_finalize(&sample->request_body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "request_body");
        return;
    }
    VOXOsapiHeap_freeStructure(sample);
}

/* ---- Topic queries of a reader -------------------------------------------------------------- */

DDS_ReturnCode_t DDS_TopicQuery_initialize(DDS_TopicQuery *self, DDS_Boolean *created_in_core, DDS_DataReader *reader,
                                           const struct DDS_GUID_t *guid,
                                           const struct DDS_GUID_t *original_related_reader_guid,
                                           const struct DDS_TopicQuerySelection *selection)
{
    // Cleared before the arguments are checked, so the flag is defined on the failure returns as
    // well.
    if (created_in_core != nullptr) {
        *created_in_core = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || reader == nullptr || guid == nullptr || original_related_reader_guid == nullptr ||
        selection == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "TopicQuery");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The record is cleared as a whole without releasing anything, so this must not be called on a
    // record that already has a core query.
    std::memset(self, 0, sizeof(*self));
    ZIZOWorker *worker = workerOf(reader);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    self->datareader = reader;
    self->user_object = nullptr;
    self->pres_topic_query = nullptr;
    self->service_request_handle = DDS_HANDLE_NIL;
    self->original_related_reader_guid = *original_related_reader_guid;
    // A temporary copy in the core's form. It is finalized on the failure path as well, because a
    // failed conversion can leave some strings allocated.
    DAVETopicQuerySelection pres;
    DAVETopicQuerySelection_initialize(&pres);
    if (!selectionToPres(selection, &pres)) {
        DAVETopicQuerySelection_finalize(&pres);
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "pres selection");
        return DDS_RETCODE_ERROR;
    }
    // This is the last step that can fail. When the function returns an error, no core query
    // refers to the record, and the caller may free it directly. The temporary selection is
    // finalized just after the call whatever its outcome, so the new query must not depend on
    // those strings.
    self->pres_topic_query = DAVEPsReader_createTopicQuery(reader->pres_reader, guid->value, &pres, worker);
    DAVETopicQuerySelection_finalize(&pres);
    if (self->pres_topic_query == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TopicQuery");
        return DDS_RETCODE_ERROR;
    }
    if (created_in_core != nullptr) {
        *created_in_core = DDS_BOOLEAN_TRUE;
    }
    // Links the core query back to this record. Lookup and listing return this pointer, so a query
    // without it would be reported as null.
    DAVETopicQuery_setUserObject(self->pres_topic_query, self);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQuery_enable(DDS_TopicQuery *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOf(self->datareader);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // The announcement is not written here: the core calls the enable hook, which writes it. A
    // failure of that write can therefore show up as a failure of this call.
    if (!DAVETopicQuery_enable(self->pres_topic_query, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "enable TopicQuery");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TopicQuery_finalize(DDS_TopicQuery *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOf(self->datareader);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // A record without a core query has nothing to delete. This return does not free the record,
    // because the hook that does so runs with the deletion in the core.
    if (self->pres_topic_query == nullptr) {
        return DDS_RETCODE_OK;
    }
    DAVEReturnCode_t reason = 0x20D1001;
    // Deleting the core query runs the finalize hook, which withdraws the announcement and frees
    // this record. After success neither self nor its fields may be touched.
    if (!DAVEPsReader_deleteTopicQuery(self->datareader->pres_reader, &reason, self->pres_topic_query, worker)) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "TopicQuery");
        const DDS_ReturnCode_t rc = DDS_ReturnCode_from_presentation_return_codeI(reason);
        // A failed deletion must not look like a success: if the reason converts to
        // DDS_RETCODE_OK, the general error is returned in its place.
        return rc == DDS_RETCODE_OK ? DDS_RETCODE_ERROR : rc;
    }
    return DDS_RETCODE_OK;
}

struct DAVETopicQuery *DDS_TopicQuery_get_presentation_readerI(DDS_TopicQuery *self)
{
    // Despite the function's name the result is the core query, not a reader. The record keeps its
    // hold on it, so the caller must not delete it directly.
    return self != nullptr ? self->pres_topic_query : nullptr;
}

DDS_ReturnCode_t DDS_TopicQuery_getAllTopicQueriesI(struct DDS_TopicQuerySeq *topic_queries, DDS_DataReader *reader)
{
    // The same listing as the reader's operation with the arguments the other way round. The null
    // checks and the locking happen there.
    return DDS_DataReader_get_all_topic_queries(reader, topic_queries);
}

DDS_TopicQuery *DDS_DataReader_create_topic_queryI(DDS_DataReader *self, const struct DDS_TopicQuerySelection *selection,
                                                   const struct DDS_GUID_t *original_related_reader_guid,
                                                   const struct DDS_GUID_t *seed_guid)
{
    if (self == nullptr || selection == nullptr || original_related_reader_guid == nullptr || seed_guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "selection");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "TOPIC QUERY");
    if (!isConsistent(selection)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "selection");
        return nullptr;
    }
    // The reader's real GUID goes into the digest, while the related GUID given by the caller is
    // only stored and announced. The two can differ when the query is made on behalf of another
    // reader.
    DDS_GUID_t readerGuid = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DataReader_as_entity(self), &readerGuid);
    // The start value is a placeholder that owns nothing of its own. It becomes a real selection
    // only if effectiveSelection initializes it, and the flag below records that.
    DDS_TopicQuerySelection local = DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;
    bool made = false;
    // Releases the local selection when the function ends, and only if it was made. It has to
    // outlive the steps below, because the effective selection may point to it until the core has
    // its copy.
    struct Finalize {
        DDS_TopicQuerySelection *selection;
        bool *made;
        ~Finalize()
        {
            if (*made) {
                DDS_TopicQuerySelection_finalize(selection);
            }
        }
    } finalize{&local, &made};
    const DDS_TopicQuerySelection *effective = effectiveSelection(self, selection, &local, &made);
    if (effective == nullptr) {
        return nullptr;
    }
    // Taken only after the selection is settled. If a later step fails, the number is not given
    // back, so numbers can be skipped but are not used twice. Two equal queries made in a row
    // hash, for example, 1 and 2 and so get different GUIDs.
    const uint64_t counter = nextCounter(self);
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    if (computeGuid(&guid, effective, readerGuid, *seed_guid, counter) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "TopicQuery GUID");
        return nullptr;
    }
    DDS_TopicQuery *query = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&query, DDS_TopicQueryImpl)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TopicQuery");
        return nullptr;
    }
    DDS_Boolean createdInCore = DDS_BOOLEAN_FALSE;
    // On failure the core has no query for this record, so it is freed here directly. Once
    // initialization has succeeded, the record must go through the core's deletion instead, or it
    // would be freed twice.
    if (DDS_TopicQuery_initialize(query, &createdInCore, self, &guid, original_related_reader_guid, effective) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "TopicQuery");
        VOXOsapiHeap_freeStructure(query);
        return nullptr;
    }
    // A reader that is still disabled returns the query without an announcement, and
    // DDS_DataReader_enable_topic_queriesI announces it when the reader is enabled.
    if (DDS_Entity_is_enabled(DDS_DataReader_as_entity(self)) && DDS_TopicQuery_enable(query) != DDS_RETCODE_OK) {
        // Deleting it in the core releases the record through the finalize hook.
        (void) DDS_TopicQuery_finalize(query);
        return nullptr;
    }
    return query;
}

DDS_ReturnCode_t DDS_DataReader_initialize_service_request_for_topic_query(DDS_DataReader *reader,
                                                                           struct DDS_ServiceRequest *request,
                                                                           DDS_TopicQuery *topic_query,
                                                                           const struct DDS_TopicQuerySelection *selection)
{
    if (reader == nullptr || request == nullptr || topic_query == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "service request");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_DEFAULT;
    DDS_TopicQuerySelection local = DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;
    // Two flags, because the selection and the data become owned at different points and either
    // can be missing when the function leaves early.
    bool localMade = false;
    bool dataMade = false;
    // Finalizes what the flags mark as made. The request is not included: it belongs to the
    // caller, who releases it after success and after failure.
    struct Finalize {
        DDS_TopicQuerySelection *selection;
        bool *selectionMade;
        DDS_TopicQueryData *data;
        bool *dataMade;
        ~Finalize()
        {
            if (*selectionMade) {
                DDS_TopicQuerySelection_finalize(selection);
            }
            if (*dataMade) {
                DDS_TopicQueryData_finalize(data);
            }
        }
    } finalize{&local, &localMade, &data, &dataMade};
    // Without a given selection, the one stored in the core query is copied out. It is the
    // effective selection fixed at creation, so a later change to the reader's own filter does not
    // alter what is announced.
    if (selection == nullptr) {
        if (!DDS_TopicQuerySelection_initialize(&local)) {
            DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "TopicQuery selection");
            return DDS_RETCODE_ERROR;
        }
        localMade = true;
        if (DDS_TopicQuery_get_selection(topic_query, &local) != DDS_RETCODE_OK) {
            localMade = false;  // finalized by the failed copy
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "TopicQuery selection");
            return DDS_RETCODE_ERROR;
        }
        selection = &local;
    }
    // The related reader GUID comes from the record, where creation stored it, and not from the
    // reader passed in.
    DDS_ReturnCode_t result = DDS_TopicQueryHelper_initialize_topic_query_data(
            &data, reader, selection, &topic_query->original_related_reader_guid);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "topic query data");
        return result;
    }
    // Set only after success, because the helper finalizes the data itself when it fails. Setting
    // it earlier would release the same data twice.
    dataMade = true;
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    if (DDS_TopicQuery_get_guid(topic_query, &guid) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "TopicQuery guid");
        return DDS_RETCODE_ERROR;
    }
    // Serializes the data into the request's body, after which the local data and selection are no
    // longer needed and the guard may release them.
    result = DDS_TopicQueryHelper_initialize_service_request(&data, request, &guid);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "service request");
    }
    return result;
}

DDS_ReturnCode_t DDS_DataReader_announce_topic_query(DDS_DataReader *reader, DDS_TopicQuery *topic_query,
                                                     const struct DDS_TopicQuerySelection *selection)
{
    if (reader == nullptr || topic_query == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, reader == nullptr ? "reader" : "topic_query");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    DDS_ServiceRequest request;
    std::memset(&request, 0, sizeof(request));
    if (!DDS_ServiceRequest_initialize(&request)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "service request");
        return DDS_RETCODE_ERROR;
    }
    // The parameters and the request are both initialized before the guard is declared, so its
    // destructor does not meet an object that was not set up.
    DDS_WriteParams_t_initialize(&params);
    struct Finalize {
        DDS_WriteParams_t *params;
        DDS_ServiceRequest *request;
        ~Finalize()
        {
            DDS_WriteParams_t_finalize(params);
            DDS_ServiceRequest_finalize(request);
        }
    } finalize{&params, &request};
    // The announcing reader's GUID travels with the write as well as the one inside the body. The
    // receiving side takes the related reader from the sample's info, so it is known there even
    // for a sample without valid data.
    DDS_Entity_get_guid(DDS_DataReader_as_entity(reader), &params.related_reader_guid);
    DDS_ReturnCode_t result =
            DDS_DataReader_initialize_service_request_for_topic_query(reader, &request, topic_query, selection);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "service request");
        return result;
    }
    // This may create the participant's writer, since an announcement needs one. The withdrawal
    // only looks for an existing writer.
    DDS_DataWriter *writer = serviceRequestWriterOf(reader);
    if (writer == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "service request writer");
        return DDS_RETCODE_ERROR;
    }
    // Registering first gives the handle of the instance named by the query's GUID. The write uses
    // it, and the withdrawal needs it later, when the request itself no longer exists.
    params.handle = DDS_DataWriter_register_instance_untypedI(writer, &request);
    result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &request, &params);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "service request write");
        return result;
    }
    // Stored only after the write succeeded. The withdrawal takes a handle other than nil to mean
    // that there is an announcement to cancel.
    topic_query->service_request_handle = params.handle;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_dispose_topic_query(DDS_DataReader *reader, DDS_TopicQuery *topic_query)
{
    if (reader == nullptr || topic_query == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, reader == nullptr ? "reader" : "topic_query");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Covers a query of a reader that was not enabled, and a second call after a successful
    // withdrawal: both return success without writing.
    if (DDS_InstanceHandle_equals(&topic_query->service_request_handle, &DDS_HANDLE_NIL)) {
        return DDS_RETCODE_OK;
    }
    /* The writer that announced it, without making one: when the channel is gone (the
     * participant's builtin entities were deleted), so is the announcement. */
    DDS_Builtin *record = DDS_DomainParticipant_get_builtinI(reader->entity._participant);
    DDS_DataWriter *writer =
            record != nullptr ? DDS_Builtin_lookup_datawriterI(record, DDS_SERVICE_REQUEST_TOPIC_NAME, DDS_BOOLEAN_FALSE)
                              : nullptr;
    if (writer == nullptr) {
        topic_query->service_request_handle = DDS_HANDLE_NIL;
        return DDS_RETCODE_OK;
    }
    // The handle alone names the instance, so neither the request nor its key has to be rebuilt.
    const DDS_ReturnCode_t result =
            DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, nullptr, &topic_query->service_request_handle);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "cancel service request");
        return result;
    }
    // Cleared only after success, so a failed disposal leaves the record marked as announced.
    topic_query->service_request_handle = DDS_HANDLE_NIL;
    return DDS_RETCODE_OK;
}

}  // extern "C"
