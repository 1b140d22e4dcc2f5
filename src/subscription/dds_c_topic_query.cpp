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

#include "dave/dave_reader.h"
#include "dave/dave_topic_query.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "osapi/osapi_hash.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/sqlfilter/dds_c_content_filter.h"
#include "redevadi/subscription/dds_c_topic_query.h"
#include "redevadi/topic/dds_c_topic.h"

using redevadi::subscription::kSubmodule;

struct DDS_TopicQueryImpl {
    DAVETopicQuery *pres_topic_query;
    /* The announcement's instance; not valid until announced. */
    DAVEInstanceHandle service_request_handle;
    void *user_object;
    DDS_DataReader *datareader;
    struct DDS_GUID_t original_related_reader_guid;
};

namespace {

ZIZOWorker *workerOf(DDS_DataReader *reader)
{
    return DDS_DomainParticipant_get_workerI(reader->entity._participant);
}

DAVEParticipant *presParticipantOf(DDS_DataReader *reader)
{
    return DDS_DomainParticipant_get_presentation_participantI(reader->entity._participant);
}

/* The reader's count of topic queries made so far, advanced atomically (creations take no lock):
 * the first query of a reader gets 1. */
uint64_t nextCounter(DDS_DataReader *reader)
{
    std::atomic_ref<uint64_t> counter(reader->topic_query_counter);
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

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
        std::size_t total = 1;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *p = DDS_StringSeq_get(&parameters, i);
            total += (p != nullptr ? std::strlen(p) : 0) + 1;
        }
        if (total > 0x7FFFFFFFu || !VOXOsapiHeap_allocateString(&pres->filterParameters.buffer, total - 1)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "convert filter parameters to a formatted string");
            return false;
        }
        char *cursor = pres->filterParameters.buffer;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *p = DDS_StringSeq_get(&parameters, i);
            const std::size_t n = p != nullptr ? std::strlen(p) : 0;
            std::memcpy(cursor, p != nullptr ? p : "", n);
            cursor[n] = '\0';
            cursor += n + 1;
        }
        *cursor = '\0';
        pres->filterParameters.length = static_cast<uint32_t>(total);
        pres->filterParameters.maximum = static_cast<uint32_t>(total);
    }
    pres->kind = selection->kind;
    return true;
}

/* The core selection back into an initialized public one. */
DDS_ReturnCode_t selectionFromPres(const DAVETopicQuerySelection *pres, DDS_TopicQuerySelection *selection)
{
    auto copy = [](char **slot, const char *text) {
        if (text == nullptr) {
            DDS_String_free(*slot);
            *slot = nullptr;
            return true;
        }
        return DDS_String_replace(slot, text) != nullptr;
    };
    if (!copy(&selection->filter_class_name, pres->filterClassName) ||
        !copy(&selection->filter_expression, pres->filterExpression)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy TopicQuery selection");
        DDS_TopicQuerySelection_finalize(selection);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    std::vector<const char *> parameters;
    const char *p = pres->filterParameters.buffer;
    const char *end = p != nullptr ? p + pres->filterParameters.length : nullptr;
    while (p != nullptr && p < end && *p != '\0') {
        parameters.push_back(p);
        p += strnlen(p, static_cast<std::size_t>(end - p)) + 1;
    }
    const auto count = static_cast<DDS_Long>(parameters.size());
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
    DDS_UnsignedLong size = 0;
    if (!DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(nullptr, &size, selection)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize TopicQuery selection");
        return DDS_RETCODE_ERROR;
    }
    std::vector<uint8_t> bytes;
    try {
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
    for (int i = 0; i < 8; ++i) {
        tail[32 + i] = static_cast<uint8_t>(counter >> (8 * i));
    }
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
    if (selection != &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER) {
        return selection;
    }
    if (!DDS_TopicDescription_is_contentfiltered_topic(reader->topic_description)) {
        return &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL;
    }
    DDS_ContentFilteredTopic *filtered = DDS_ContentFilteredTopic_narrow(reader->topic_description);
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
    const char *className = DDS_ContentFilteredTopic_get_filter_class_name(filtered);
    if (className != nullptr && DDS_String_replace(&local->filter_class_name, className) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "filter name");
        return nullptr;
    }
    return local;
}

/* Builds the service request's body for a query: its data (topic name, selection with a class
 * name, the reader's epoch, the original reader) serialized. */
bool requestBody(DDS_TopicQuery *query, std::vector<uint8_t> *body)
{
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_DEFAULT;
    if (!DDS_TopicQueryData_initialize(&data)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "topic query data");
        return false;
    }
    struct Finalize {
        DDS_TopicQueryData *data;
        ~Finalize() { DDS_TopicQueryData_finalize(data); }
    } finalize{&data};
    data.original_related_reader_guid = query->original_related_reader_guid;
    const char *topic = DDS_TopicDescription_get_name(query->datareader->topic_description);
    if (topic == nullptr || DDS_String_replace(&data.topic_name, topic) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "topic name");
        return false;
    }
    if (selectionFromPres(DAVETopicQuery_getSelection(query->pres_topic_query), &data.topic_query_selection) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "topic query selection");
        return false;
    }
    if (data.topic_query_selection.filter_class_name == nullptr &&
        DDS_String_replace(&data.topic_query_selection.filter_class_name, DDS_SQLFILTER_NAME) == nullptr) {
        return false;
    }
    /* The reader's property epoch is not kept yet: the query names none (0). */
    data.sync_sequence_number.high = 0;
    data.sync_sequence_number.low = 0;
    DDS_UnsignedLong size = 0;
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &size, &data)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get serialized length of the topic query");
        return false;
    }
    try {
        body->resize(size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(body->data()), &size, &data)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "serialize the topic query");
        return false;
    }
    body->resize(size);
    return true;
}

/* Writes the query's service request (service id 1, the query's GUID, its data). */
DDS_ReturnCode_t announce(DDS_TopicQuery *query)
{
    std::vector<uint8_t> body;
    if (!requestBody(query, &body)) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "service request");
        return DDS_RETCODE_ERROR;
    }
    DDS_GUID_t reader = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DataReader_as_entity(query->datareader), &reader);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEInstanceHandle handle{};
    if (!DAVEParticipant_writeServiceRequest(presParticipantOf(query->datareader), &reason,
                                             DDS_TOPIC_QUERY_SERVICE_REQUEST_ID,
                                             DAVETopicQuery_getGuid(query->pres_topic_query)->value, body.data(),
                                             static_cast<uint32_t>(body.size()), reader.value, &handle,
                                             workerOf(query->datareader))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "service request write");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    query->service_request_handle = handle;
    return DDS_RETCODE_OK;
}

/* Withdraws the announcement (nothing when the query was never announced). */
DDS_ReturnCode_t withdraw(DDS_TopicQuery *query)
{
    if (!query->service_request_handle.isValid) {
        return DDS_RETCODE_OK;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_disposeServiceRequest(presParticipantOf(query->datareader), &reason,
                                               DDS_TOPIC_QUERY_SERVICE_REQUEST_ID,
                                               DAVETopicQuery_getGuid(query->pres_topic_query)->value,
                                               workerOf(query->datareader))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "cancel service request");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    query->service_request_handle.isValid = 0;
    return DDS_RETCODE_OK;
}

DDS_TopicQuery *createQuery(DDS_DataReader *self, const DDS_TopicQuerySelection *selection,
                            const DDS_GUID_t &original, const DDS_GUID_t &seed)
{
    if (!isConsistent(selection)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "selection");
        return nullptr;
    }
    DDS_GUID_t readerGuid = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DataReader_as_entity(self), &readerGuid);
    DDS_TopicQuerySelection local = DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER;
    bool made = false;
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
    const uint64_t counter = nextCounter(self);
    DDS_GUID_t guid = DDS_GUID_UNKNOWN;
    if (computeGuid(&guid, effective, readerGuid, seed, counter) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "TopicQuery GUID");
        return nullptr;
    }
    DDS_TopicQuery *query = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&query, DDS_TopicQueryImpl)) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TopicQuery");
        return nullptr;
    }
    std::memset(query, 0, sizeof(*query));
    query->datareader = self;
    query->original_related_reader_guid = original;
    DAVETopicQuerySelection pres;
    if (!selectionToPres(effective, &pres)) {
        DAVETopicQuerySelection_finalize(&pres);
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "pres selection");
        VOXOsapiHeap_freeStructure(query);
        return nullptr;
    }
    query->pres_topic_query = DAVEPsReader_createTopicQuery(self->pres_reader, guid.value, &pres, workerOf(self));
    DAVETopicQuerySelection_finalize(&pres);
    if (query->pres_topic_query == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TopicQuery");
        VOXOsapiHeap_freeStructure(query);
        return nullptr;
    }
    DAVETopicQuery_setUserObject(query->pres_topic_query, query);
    if (DDS_Entity_is_enabled(DDS_DataReader_as_entity(self)) &&
        !DAVETopicQuery_enable(query->pres_topic_query, workerOf(self))) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "enable TopicQuery");
        DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
        // Deleting it in the core releases the record through the finalize hook.
        (void) DAVEPsReader_deleteTopicQuery(self->pres_reader, &reason, query->pres_topic_query, workerOf(self));
        return nullptr;
    }
    return query;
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
    if (announce(query) != DDS_RETCODE_OK) {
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
    if (withdraw(query) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "dispose TopicQuery");
    }
    VOXOsapiHeap_freeStructure(query);
}

/* Announces the queries of a reader that was just enabled. */
void DDS_DataReader_enable_topic_queriesI(DDS_DataReader *self)
{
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
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_e, "TOPIC QUERY");
    if (!DDS_DomainParticipant_is_service_request_channel_enabledI(self->entity._participant)) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s,
                         "topic query because the service request channel is disabled by the "
                         "discovery_config.enabled_builtin_channels QoS policy.");
        return nullptr;
    }
    DDS_GUID_t reader = DDS_GUID_UNKNOWN;
    DDS_Entity_get_guid(DDS_DataReader_as_entity(self), &reader);
    return createQuery(self, selection, reader, reader);
}

DDS_ReturnCode_t DDS_DataReader_delete_topic_query(DDS_DataReader *self, DDS_TopicQuery *topic_query)
{
    if (self == nullptr || topic_query == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_query");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_e, "TOPIC QUERY");
    if (topic_query->datareader != self) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_s, "DataReader is not owner of the specified TopicQuery");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    if (!DAVEPsReader_deleteTopicQuery(self->pres_reader, &reason, topic_query->pres_topic_query, workerOf(self))) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "TopicQuery");
        const DDS_ReturnCode_t rc = DDS_ReturnCode_from_presentation_return_codeI(reason);
        return rc == DDS_RETCODE_OK ? DDS_RETCODE_ERROR : rc;
    }
    return DDS_RETCODE_OK;
}

DDS_TopicQuery *DDS_DataReader_lookup_topic_query(DDS_DataReader *self, const struct DDS_GUID_t *guid)
{
    if (self == nullptr || guid == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "guid");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_LOOKUP_TQ);
    ZIZOWorker *worker = workerOf(self);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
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
    if (DDS_Entity_lock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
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
    if (result == DDS_RETCODE_OK && !DDS_TopicQuerySeq_set_length(topic_queries, 0)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "length");
        result = DDS_RETCODE_ERROR;
    }
    DDS_Long i = 0;
    for (DAVETopicQuery *q = DAVEPsReader_getFirstTopicQuery(self->pres_reader);
         result == DDS_RETCODE_OK && q != nullptr; q = DAVEPsReader_getNextTopicQuery(self->pres_reader, q), ++i) {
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
    if (self != nullptr) {
        self->user_object = user_object;
    }
}

void *DDS_TopicQuery_get_user_object(DDS_TopicQuery *self)
{
    return self != nullptr ? self->user_object : nullptr;
}

/* ---- The receiving side: a request for the core ----------------------------------------------- */

/* Fills the core's data from a received topic-query request: the query's GUID, its reader, and
 * (with valid data) the decoded selection and topic name. FALSE (logged) for a request that
 * does not decode or has no filter expression. */
static VOXBoolean transformSampleToPres(const char *, int32_t selector, const DAVESampleInfo *info,
                                        DAVETopicQueryData *data, const DAVEServiceRequestView *request)
{
    if (info == nullptr || data == nullptr || request == nullptr) {
        return VOX_FALSE;
    }
    DDS_GUID_t instance;
    std::memcpy(instance.value, request->instanceId, 16);
    DDS_GUID_copy_to_pres_guid(&instance, &data->guid);
    DDS_GUID_t related;
    std::memcpy(related.value, info->relatedReaderGuid.value, 16);
    DDS_GUID_copy_to_pres_guid(&related, &data->relatedReaderGuid);
    data->instanceHandle = info->instanceHandle;
    if (!info->validData) {
        data->syncEpoch = ~uint64_t{0};
        return VOX_TRUE;
    }
    if (selector != DDS_TOPIC_QUERY_SERVICE_REQUEST_ID || request->serviceId != DDS_TOPIC_QUERY_SERVICE_REQUEST_ID) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_s,
                         "invalid service request sample. Service ID does not correspond with topic query");
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "retrieve topic query data from service request");
        return VOX_FALSE;
    }
    DDS_TopicQueryData decoded = DDS_TOPIC_QUERY_DATA_DEFAULT;
    struct Finalize {
        DDS_TopicQueryData *data;
        ~Finalize() { DDS_TopicQueryData_finalize(data); }
    } finalize{&decoded};
    if (!DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(
                &decoded, reinterpret_cast<const char *>(request->body), request->bodyLength)) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "topic query data from service request's body");
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "retrieve topic query data from service request");
        return VOX_FALSE;
    }
    if (!isConsistent(&decoded.topic_query_selection)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "inconsistent topic query");
        return VOX_FALSE;
    }
    DAVETopicQuerySelection_finalize(&data->selection);
    if (!selectionToPres(&decoded.topic_query_selection, &data->selection)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy to pres");
        return VOX_FALSE;
    }
    if (decoded.topic_name != nullptr && (data->topicName = DDS_String_dup(decoded.topic_name)) == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy to pres");
        return VOX_FALSE;
    }
    data->syncEpoch = (uint64_t{static_cast<uint32_t>(decoded.sync_sequence_number.high)} << 32) |
                      decoded.sync_sequence_number.low;
    return VOX_TRUE;
}

static VOXBoolean returnPresSampleLoan(const char *, int32_t, DAVETopicQueryData *data)
{
    if (data != nullptr) {
        DAVETopicQuerySelection_finalize(&data->selection);
    }
    return VOX_TRUE;
}

const struct DAVEBuiltinChannelForwarder DDS_BUILTIN_CHANNEL_FORWARDER = {
        nullptr, nullptr, nullptr, nullptr, &transformSampleToPres, &returnPresSampleLoan};

}  // extern "C"
