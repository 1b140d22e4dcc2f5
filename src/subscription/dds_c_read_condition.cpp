/* Read and query conditions of a reader. Each record lies in the user-object area of its core
 * condition and begins with the condition head, so a wait set hands it back as a DDS_Condition.
 * Query conditions compile their expression through the SQL filter, which this file registers
 * with the participant's core under the class name "DDSSQL". */
#include "subscription/dds_c_subscription_local.hpp"
#include "common/dds_activity.h"

#include <cstring>
#include <string>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "dave/type/dave_type_plugin.h"
#include "domain/dds_c_condition_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "subscription/dds_c_read_condition_impl.hpp"

using redevadi::subscription::kSubmodule;


// Sixteen set bits stand for every stream kind at the application's side. The core uses 32 set
// bits for the same thing, so fromCore turns 0xFFFFFFFF back into this value instead of passing it
// through.
const DDS_StreamKindMask DDS_ANY_STREAM = 0xffffu;
const DDS_ReadConditionParams DDS_READCONDITIONPARAMS_DEFAULT = {0xffff, 0xffff, 0xffff, 0xffff};
// The default expression is NULL, which createQueryCondition refuses, so a caller starting from
// these defaults has to fill in query_expression before creating a condition. The parameter
// sequence may stay empty.
const DDS_QueryConditionParams DDS_QUERYCONDITIONPARAMS_DEFAULT = {0xffff, 0xffff, 0xffff, 0xffff, nullptr,
                                                                   DDS_SEQUENCE_INITIALIZER};

namespace {

/* ---- The SQL query class ------------------------------------------------------------------------- */

VOXBoolean evaluate(void *data, const void *sample, const DAVESampleInfo *)
{
    // The data argument is the compiled expression that compile left in filter->data. Whatever
    // non-zero value the SQL filter answers is narrowed to VOX_TRUE.
    return DDS_SqlFilter_evaluate(nullptr, data, sample, nullptr) ? VOX_TRUE : VOX_FALSE;
}

// Counterpart of compile: releases the compiled expression, which belongs to the core's filter
// from the moment compile succeeds.
void finalizeFilter(void *data)
{
    DDS_SqlFilter_finalize(nullptr, data);
}

// Turns a query expression and its packed parameters into a filter for the core. The filter's
// fields are written only after the SQL compiler succeeds, so a VOX_FALSE return leaves the filter
// as it was passed in.
VOXBoolean compile(void *, DAVEPsSampleFilter *filter, const char *expression, const char *parameters, int32_t count,
                   const DAVEPsReaderTypeSupport *typeSupport)
{
    if (filter == nullptr || expression == nullptr || typeSupport == nullptr || typeSupport->data == nullptr) {
        return VOX_FALSE;
    }
    // The reader's type support is needed for its plugin's type code, against which the
    // expression's field names are compiled.
    auto *type = static_cast<DDS_DataReaderTypeSupportI *>(typeSupport->data);
    /* The parameters, one after the other, lent to a string sequence for the compiler. */
    std::vector<char *> texts;
    // Undoes the packing of packQueryParameters. For the bytes 10\0'RED'\0 and a count of 2, the
    // texts start at offsets 0 and 3, because "10" takes two characters and its NUL.
    const char *cursor = parameters;
    // The count alone ends the walk, since the packed block has no end mark of its own. A NULL
    // block yields no texts, whatever the count.
    for (int32_t i = 0; i < count && cursor != nullptr; ++i) {
        texts.push_back(const_cast<char *>(cursor));
        cursor += std::strlen(cursor) + 1;
    }
    DDS_StringSeq seq;
    DDS_StringSeq_initialize(&seq);
    // The sequence borrows the vector's array, and the array points into the packed block, so
    // nothing is copied. With no parameters the loan is skipped, as an empty vector need not have
    // an array to lend.
    if (!texts.empty() &&
        !DDS_StringSeq_loan_contiguous(&seq, texts.data(), static_cast<DDS_Long>(texts.size()),
                                       static_cast<DDS_Long>(texts.size()))) {
        return VOX_FALSE;
    }
    void *compiled = nullptr;
    const DDS_ReturnCode_t rc = DDS_SqlFilter_compile(nullptr, &compiled, expression, &seq, type->plugin->typeCode,
                                                      nullptr, nullptr);
    // The loan has to end before the sequence is finalized, because neither the array nor the
    // strings belong to the sequence. It is returned before rc is looked at, so the failure path
    // is covered too.
    if (!texts.empty()) {
        DDS_StringSeq_unloan(&seq);
    }
    DDS_StringSeq_finalize(&seq);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "compile query expression");
        return VOX_FALSE;
    }
    filter->data = compiled;
    filter->evaluate = &evaluate;
    filter->finalize = &finalizeFilter;
    return VOX_TRUE;
}

// This object has static storage, so the pointer given to DAVEParticipant_registerQueryClass stays
// valid for as long as the program runs.
const DAVEPsQueryClass kSqlQueryClass = {nullptr, &compile};

/* Sets up the record the core reserved for a new condition; NULL (the condition deleted) when
 * there is none. The application's area that the participant's user-object settings of the kind
 * reserve behind the record becomes the condition's user object. */
DDS_ReadCondition *adopt(DDS_DataReader *self, DAVEPsReadCondition *core, bool query, ZIZOWorker *worker)
{
    // Nothing is allocated here: the record is the user-object area of the core condition, so it
    // lives and dies with that condition.
    auto *condition = static_cast<DDS_ReadCondition *>(DAVEReadCondition_getUserObject(core));
    if (condition == nullptr ||
        !DDS_Condition_initializeI(&condition->base, DDS_Entity_get_participant_factoryI(&self->entity),
                                   DAVEPsReadCondition_asCondition(core))) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "read condition");
        // The caller gets no handle to a condition that could not be set up, so the core condition
        // is deleted here or it would remain attached to the reader.
        DAVEPsReader_deleteReadCondition(self->pres_reader, core, worker);
        return nullptr;
    }
    // Read and query conditions have separate user-object settings, and the query flag picks which
    // one describes the area behind the record.
    DDS_UserObjectQosPolicy userObject;
    DDS_DomainParticipant_get_user_object_qosI(self->entity._participant, &userObject);
    DDS_Condition_set_user_objectI(
            &condition->base,
            redevadi::subscription::userObjectAfter(condition, sizeof(*condition),
                                                    query ? userObject.query_condition_user_object
                                                          : userObject.read_condition_user_object));
    // The reader is what deletion later compares with its own argument. A NULL index marks this as
    // a read or query condition, so the accessors and the deletion go through core.
    condition->reader = self;
    condition->core = core;
    condition->index = nullptr;
    return condition;
}

// The defined bits of each mask: two sample states, two view states, three instance states and two
// stream kinds. They are used both when a mask goes to the core and when it comes back, so the two
// directions must stay in step.
constexpr DDS_UnsignedLong kSampleStateKinds = 0x3u;
constexpr DDS_UnsignedLong kViewStateKinds = 0x3u;
constexpr DDS_UnsignedLong kInstanceStateKinds = 0x7u;
constexpr DDS_UnsignedLong kStreamKinds = 0x3u;

/* A core mask back in the application's terms: all ones is the ANY constant, any other mask
 * keeps its defined bits. */
DDS_UnsignedLong fromCore(uint32_t mask, DDS_UnsignedLong any, DDS_UnsignedLong kinds)
{
    // With kinds 0x3, a core mask of 0x1 comes back as 0x1 and 0x5 loses its undefined bit and
    // also becomes 0x1, while 0xFFFFFFFF becomes the ANY constant given.
    return mask == 0xFFFFFFFFu ? any : (mask & kinds);
}

/* One state mask of a condition, from its core index or read condition; 0 without a condition. */
DDS_UnsignedLong maskOf(DDS_ReadCondition *self, uint32_t (*fromIndex)(const DAVEPsIndexCondition *),
                        uint32_t (*fromRead)(const DAVEPsReadCondition *), DDS_UnsignedLong any,
                        DDS_UnsignedLong kinds)
{
    if (self == nullptr) {
        return 0u;
    }
    // One of index and core is NULL in a record, so index is tested first and only the getter that
    // matches the pointer in use is called.
    return fromCore(self->index != nullptr ? fromIndex(self->index) : fromRead(self->core), any, kinds);
}

}  // namespace

namespace {

// Shared by both public ways of creating a read condition, which have checked self by then. Each
// application mask is translated to the core's form before the core condition is made, and adopt
// then fills in the record.
DDS_ReadCondition *createReadCondition(DDS_DataReader *self, DDS_SampleStateMask sample_states,
                                       DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states,
                                       DDS_StreamKindMask stream_kinds)
{
    // The same worker serves the creation and is handed to adopt, which needs it if the new
    // condition has to be deleted again.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    DAVEPsReadCondition *core = DAVEPsReader_createReadCondition(
            self->pres_reader, DDS_StateMask_to_presentation_maskI(sample_states, DDS_ANY_SAMPLE_STATE, kSampleStateKinds),
            DDS_StateMask_to_presentation_maskI(view_states, DDS_ANY_VIEW_STATE, kViewStateKinds),
            DDS_StateMask_to_presentation_maskI(instance_states, DDS_ANY_INSTANCE_STATE, kInstanceStateKinds),
            DDS_StateMask_to_presentation_maskI(stream_kinds, DDS_ANY_STREAM, kStreamKinds), worker);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DAVEPsReadCondition");
        return nullptr;
    }
    return adopt(self, core, false, worker);
}

// Declared ahead because the entry points below call it, while its definition follows
// packQueryParameters further down.
DDS_QueryCondition *createQueryCondition(DDS_DataReader *self, DDS_SampleStateMask sample_states,
                                         DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states,
                                         DDS_StreamKindMask stream_kinds, const char *query_expression,
                                         const DDS_StringSeq *query_parameters);

}  // namespace

extern "C" {

DDS_ReadCondition *DDS_DataReader_create_readcondition_w_params(DDS_DataReader *self,
                                                               const DDS_ReadConditionParams *params)
{
    if (self == nullptr || params == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "params");
        return nullptr;
    }
    // The scope object lives until the function returns, so the whole creation runs under this
    // activity. It comes after the NULL check because it is built from self.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_CONDITION);
    return createReadCondition(self, params->sample_states, params->view_states, params->instance_states,
                               params->stream_kinds);
}

DDS_ReadCondition *DDS_DataReader_create_readcondition(DDS_DataReader *self, DDS_SampleStateMask sample_states,
                                                      DDS_ViewStateMask view_states,
                                                      DDS_InstanceStateMask instance_states)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // This signature has no stream argument, so the condition accepts every stream kind.
    return createReadCondition(self, sample_states, view_states, instance_states, DDS_ANY_STREAM);
}

DDS_QueryCondition *DDS_DataReader_create_querycondition(DDS_DataReader *self, DDS_SampleStateMask sample_states,
                                                        DDS_ViewStateMask view_states,
                                                        DDS_InstanceStateMask instance_states,
                                                        const char *query_expression,
                                                        const DDS_StringSeq *query_parameters)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return createQueryCondition(self, sample_states, view_states, instance_states, DDS_ANY_STREAM, query_expression,
                                query_parameters);
}

DDS_QueryCondition *DDS_DataReader_create_querycondition_w_params(DDS_DataReader *self,
                                                                 const DDS_QueryConditionParams *params)
{
    if (self == nullptr || params == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "params");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_CONDITION);
    // The address of a member is never NULL, so a condition without parameters arrives here as an
    // empty sequence rather than a NULL one. Both give a count of 0.
    return createQueryCondition(self, params->sample_states, params->view_states, params->instance_states,
                                params->stream_kinds, params->query_expression, &params->query_parameters);
}

// Fills the sequence with pointers to the reader's own condition records, read conditions first
// and query conditions after them. The entity lock is held from before the walk until the sequence
// is filled.
DDS_ReturnCode_t DDS_DataReader_get_all_read_conditions(DDS_DataReader *self, DDS_ReadConditionSeq *read_conditions)
{
    if (self == nullptr || read_conditions == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "read_conditions");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    // The conditions are gathered first because the sequence can be sized only once the total of
    // both lists is known.
    std::vector<DDS_ReadCondition *> all;
    for (DAVEPsReadCondition *c = DAVEPsReader_getFirstReadCondition(self->pres_reader); c != nullptr;
         c = DAVEPsReader_getNextReadCondition(self->pres_reader, c)) {
        all.push_back(static_cast<DDS_ReadCondition *>(DAVEReadCondition_getUserObject(c)));
    }
    for (DAVEPsReadCondition *c = DAVEPsReader_getFirstQueryCondition(self->pres_reader); c != nullptr;
         c = DAVEPsReader_getNextQueryCondition(self->pres_reader, c)) {
        all.push_back(static_cast<DDS_ReadCondition *>(DAVEReadCondition_getUserObject(c)));
    }
    /* An owned sequence grows to the count; a lending one is filled up to its maximum. */
    const auto count = static_cast<DDS_Long>(all.size());
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The number of entries that will be stored. With three conditions and a lending sequence
    // whose maximum is 2, the first two are stored, the length becomes 2 and the result is
    // DDS_RETCODE_OUT_OF_RESOURCES. If an owned sequence cannot grow, nothing is stored and the
    // length becomes 0.
    DDS_Long fits = count;
    if (DDS_ReadConditionSeq_get_maximum(read_conditions) < count) {
        if (DDS_ReadConditionSeq_has_ownership(read_conditions)) {
            if (!DDS_ReadConditionSeq_set_maximum(read_conditions, count)) {
                result = DDS_RETCODE_ERROR;
                fits = 0;
            }
        } else {
            DDSLog_warn(kSubmodule, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
            result = DDS_RETCODE_OUT_OF_RESOURCES;
            fits = DDS_ReadConditionSeq_get_maximum(read_conditions);
        }
    }
    // The length is set before the entries are written, because references are taken to elements
    // within it.
    DDS_ReadConditionSeq_set_length(read_conditions, fits);
    for (DDS_Long i = 0; i < fits; ++i) {
        *DDS_ReadConditionSeq_get_reference(read_conditions, i) = all[static_cast<size_t>(i)];
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "get all read conditions");
    }
    // From the lock onwards no path returns early, so the unlock is reached on errors too. A
    // failed unlock is logged but does not change the result.
    if (DDS_Entity_unlock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return result;
}

}  // extern "C"

namespace {

/* A query condition takes at most this many parameters. */
constexpr DDS_UnsignedLong kQueryParametersMax = 100;

/* Packs the parameters one after the other, each with its NUL, as the core keeps them (none for
 * a NULL sequence). FALSE, after a message, for more than kQueryParametersMax of them or a NULL
 * element. */
bool packQueryParameters(const DDS_StringSeq *parameters, const char *nullElement, std::string *packed,
                         DDS_Long *count)
{
    *count = 0;
    if (parameters == nullptr) {
        return true;
    }
    // The cast serves only the sequence getters, which take a non-const pointer; the sequence is
    // not modified.
    auto *seq = const_cast<DDS_StringSeq *>(parameters);
    const DDS_Long length = DDS_StringSeq_get_length(seq);
    // The unsigned comparison also catches a negative length: -1 becomes 4294967295 and is refused
    // like 101.
    if (static_cast<DDS_UnsignedLong>(length) > kQueryParametersMax) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "query_parameters seq length not in range [0,100]");
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const char *text = DDS_StringSeq_get(seq, i);
        if (text == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, nullElement);
            return false;
        }
        // Appending a C string leaves out its NUL, so it is added by hand as the separator that
        // the unpacking loops rely on. "10" and "'RED'" become nine bytes, 3 + 6, and an empty
        // parameter still takes one byte.
        packed->append(text);
        packed->push_back('\0');
    }
    *count = length;
    return true;
}

DDS_QueryCondition *createQueryCondition(DDS_DataReader *self, DDS_SampleStateMask sample_states,
                                         DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states,
                                         DDS_StreamKindMask stream_kinds, const char *query_expression,
                                         const DDS_StringSeq *query_parameters)
{
    // Arguments are checked and packed before the core is touched, so a refused call registers no
    // class and creates no condition.
    if (query_expression == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "query_expression");
        return nullptr;
    }
    /* The parameters packed one after the other, as the core keeps them. */
    std::string packed;
    DDS_Long count = 0;
    if (!packQueryParameters(query_parameters, "query_parameters (NULL element)", &packed, &count)) {
        return nullptr;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    DAVEParticipant *coreParticipant = DDS_DomainParticipant_get_presentation_participantI(participant);
    // The creation below names the class by this same name, so the registration comes first. It is
    // repeated for every query condition, as no record is kept here of participants already
    // served.
    DAVEParticipant_registerQueryClass(coreParticipant, DDS_SQLFILTER_NAME, &kSqlQueryClass);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    DAVEPsReadCondition *core = DAVEPsReader_createQueryCondition(
            self->pres_reader, DDS_StateMask_to_presentation_maskI(sample_states, DDS_ANY_SAMPLE_STATE, kSampleStateKinds),
            DDS_StateMask_to_presentation_maskI(view_states, DDS_ANY_VIEW_STATE, kViewStateKinds),
            DDS_StateMask_to_presentation_maskI(instance_states, DDS_ANY_INSTANCE_STATE, kInstanceStateKinds),
            DDS_StateMask_to_presentation_maskI(stream_kinds, DDS_ANY_STREAM, kStreamKinds), query_expression,
            count > 0 ? packed.data() : nullptr, count, DDS_SQLFILTER_NAME, worker);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DAVEPsQueryCondition");
        return nullptr;
    }
    // The true flag makes adopt use the query condition's user-object settings. The result needs
    // no cast because read and query conditions are the same record type.
    return adopt(self, core, true, worker);
}

}  // namespace

extern "C" {

// Deletes a read, query or index condition of this reader. The record goes with its core
// condition, so the caller must not use the pointer after success.
DDS_ReturnCode_t DDS_DataReader_delete_readcondition(DDS_DataReader *self, DDS_ReadCondition *condition)
{
    if (self == nullptr || condition == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_CONDITION);
    if (condition->reader != self) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;  // another reader's: refused without a message
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // Noted before the deletion because the record lies inside the core condition and must not be
    // read afterwards, while the message below still needs to know the kind.
    const bool index = condition->index != nullptr;
    const DAVEReturnCode_t rc = index ? DAVEPsReader_deleteIndexCondition(self->pres_reader, condition->index, worker)
                                      : DAVEPsReader_deleteReadCondition(self->pres_reader, condition->core, worker);
    if (rc != DAVE_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, index ? "index condition" : "read condition");
        // The core's return code is translated, so the caller learns its reason rather than a
        // general error.
        return DDS_ReturnCode_from_presentation_return_codeI(rc);
    }
    return DDS_RETCODE_OK;
}

// Deletes the reader's conditions first and its topic queries second. If the conditions cannot all
// be destroyed, the function returns at once with the core's reason and the topic queries are not
// attempted.
DDS_ReturnCode_t DDS_DataReader_delete_contained_entities(DDS_DataReader *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_CONTAINED);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsReader_destroyAllConditions(self->pres_reader, &reason, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "conditions");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    if (!DAVEPsReader_destroyAllTopicQueries(self->pres_reader, &reason, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "topic queries");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_Condition *DDS_ReadCondition_as_condition(DDS_ReadCondition *self)
{
    // The NULL test keeps a NULL argument NULL without forming a member address from it.
    return self != nullptr ? &self->base : nullptr;
}

// Finds the record behind a general condition by asking the core which kind it is. The result is
// the same record that creation returned, not a copy, and it is NULL for a condition that is
// neither an index condition nor a read or query condition.
DDS_ReadCondition *DDS_ReadCondition_narrow(DDS_Condition *condition)
{
    if (condition == nullptr) {
        return nullptr;
    }
    DAVECondition *presentation = DDS_Condition_get_presentation_conditionI(condition);
    // Index conditions are a separate core type with their own user-object getter, so they are
    // tried before the read condition conversion.
    if (DAVEPsIndexCondition *index = DAVEPsIndexCondition_fromCondition(presentation); index != nullptr) {
        return static_cast<DDS_ReadCondition *>(DAVEPsIndexCondition_getUserObject(index));
    }
    DAVEPsReadCondition *core = DAVEPsReadCondition_fromCondition(presentation);
    return core != nullptr ? static_cast<DDS_ReadCondition *>(DAVEReadCondition_getUserObject(core)) : nullptr;
}

DDS_DataReader *DDS_ReadCondition_get_datareader(DDS_ReadCondition *self)
{
    return self != nullptr ? self->reader : nullptr;
}

/* An index condition's masks are kept by its core index condition; it has no stream kinds. */
DDS_SampleStateMask DDS_ReadCondition_get_sample_state_mask(DDS_ReadCondition *self)
{
    return maskOf(self, &DAVEPsIndexCondition_getSampleStateMask, &DAVEPsReadCondition_getSampleStateMask,
                  DDS_ANY_SAMPLE_STATE, kSampleStateKinds);
}

DDS_ViewStateMask DDS_ReadCondition_get_view_state_mask(DDS_ReadCondition *self)
{
    return maskOf(self, &DAVEPsIndexCondition_getViewStateMask, &DAVEPsReadCondition_getViewStateMask,
                  DDS_ANY_VIEW_STATE, kViewStateKinds);
}

DDS_InstanceStateMask DDS_ReadCondition_get_instance_state_mask(DDS_ReadCondition *self)
{
    return maskOf(self, &DAVEPsIndexCondition_getInstanceStateMask, &DAVEPsReadCondition_getInstanceStateMask,
                  DDS_ANY_INSTANCE_STATE, kInstanceStateKinds);
}

DDS_StreamKindMask DDS_ReadCondition_get_stream_kind_mask(DDS_ReadCondition *self)
{
    // maskOf cannot be used here because it needs a getter for index conditions too. An index
    // condition answers DDS_ANY_STREAM without asking the core.
    if (self == nullptr) {
        return 0u;
    }
    return self->index != nullptr ? DDS_ANY_STREAM
                                  : fromCore(DAVEPsReadCondition_getStreamKindMask(self->core), DDS_ANY_STREAM,
                                             kStreamKinds);
}

DDS_ReadCondition *DDS_QueryCondition_as_readcondition(DDS_QueryCondition *self)
{
    // Both names stand for one type, so no conversion takes place and NULL passes through
    // unchanged.
    return self;
}

const char *DDS_QueryCondition_get_query_expression(DDS_QueryCondition *self)
{
    return self != nullptr ? DAVEPsQueryCondition_getQueryExpression(self->core) : nullptr;
}

DDS_ReturnCode_t DDS_QueryCondition_get_query_parameters(DDS_QueryCondition *self, DDS_StringSeq *parameters)
{
    if (self == nullptr || parameters == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The shared record type lets a plain read condition be passed here, so the core is asked
    // whether this one really has a query.
    if (!DAVEPsReadCondition_isQueryCondition(self->core)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self (not a query condition)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    int32_t count = 0;
    const char *packed = DAVEPsQueryCondition_getQueryParameters(self->core, &count);
    // The sequence gets its full length before the copying starts, so every index used in the loop
    // refers to an existing element.
    if (!DDS_StringSeq_ensure_length(parameters, count, count)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "parameters length");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    for (int32_t i = 0; i < count && packed != nullptr; ++i) {
        // Each element receives its own copy of the text, which belongs to the caller's sequence.
        // If a copy fails, the elements before it already hold the new values.
        if (DDS_String_replace(DDS_StringSeq_get_reference(parameters, i), packed) == nullptr) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        packed += std::strlen(packed) + 1;
    }
    return DDS_RETCODE_OK;
}

// Returns 0 for a query without parameters, for a plain read condition and for every failure
// alike, so 0 alone does not tell a caller which of these happened.
DDS_Long DDS_QueryCondition_get_query_parameters_length(DDS_QueryCondition *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (!DAVEPsReadCondition_isQueryCondition(self->core)) {
        return 0;
    }
    // The count is read under the lock of the reader that owns the condition. If the unlock fails,
    // the count already read is dropped and 0 is returned.
    if (DDS_Entity_lock(&self->reader->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return 0;
    }
    int32_t count = 0;
    DAVEPsQueryCondition_getQueryParameters(self->core, &count);
    if (DDS_Entity_unlock(&self->reader->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
        return 0;
    }
    return count;
}

DDS_Boolean DDS_QueryConditionParams_initialize(DDS_QueryConditionParams *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The copy below frees or replaces the previous expression and writes into the sequence, so
    // both must be in a valid empty state first. Without this, it would work on whatever the
    // uninitialized memory held.
    std::memset(self, 0, sizeof(*self));
    DDS_StringSeq_initialize(&self->query_parameters);
    return DDS_QueryConditionParams_copy(self, &DDS_QUERYCONDITIONPARAMS_DEFAULT);
}

// Makes a deep copy: the expression and the parameters of self are its own afterwards. The target
// must already be initialized, because its old expression is released or reused.
DDS_Boolean DDS_QueryConditionParams_copy(DDS_QueryConditionParams *self, const DDS_QueryConditionParams *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    // Copying a structure onto itself succeeds without work, which also keeps the string
    // replacement from reading the very text it is replacing.
    if (self == src) {
        return DDS_BOOLEAN_TRUE;
    }
    self->sample_states = src->sample_states;
    self->view_states = src->view_states;
    self->instance_states = src->instance_states;
    self->stream_kinds = src->stream_kinds;
    // A NULL source expression has no text to copy, so the old one is freed and the pointer
    // cleared.
    if (src->query_expression == nullptr) {
        DDS_String_free(self->query_expression);
        self->query_expression = nullptr;
    } else {
        DDS_String_replace(&self->query_expression, src->query_expression);
    }
    DDS_StringSeq_copy(&self->query_parameters, &src->query_parameters);
    return DDS_BOOLEAN_TRUE;
}

void DDS_QueryConditionParams_finalize(DDS_QueryConditionParams *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_String_free(self->query_expression);
    // The cleared pointer keeps a later finalize or copy from freeing the same string again.
    self->query_expression = nullptr;
    DDS_StringSeq_finalize(&self->query_parameters);
}

// Replaces the whole parameter set of an existing query, while its expression stays. Packing
// follows the same rules as at creation: at most 100 parameters and no NULL element.
DDS_ReturnCode_t DDS_QueryCondition_set_query_parameters(DDS_QueryCondition *self, const DDS_StringSeq *parameters)
{
    // Unlike creation, a NULL sequence is refused here. An empty sequence is the way to pass no
    // parameters, and it reaches the core as a NULL block with count 0.
    if (self == nullptr || parameters == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DAVEPsReadCondition_isQueryCondition(self->core)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self (not a query condition)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::string packed;
    DDS_Long count = 0;
    if (!packQueryParameters(parameters, "parameters (NULL element)", &packed, &count)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->reader->entity._participant);
    // Starts as an error so that a failure for which the core sets no reason is still not reported
    // as success.
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    if (!DAVEPsQueryCondition_setQueryParameters(self->core, &reason, count > 0 ? packed.data() : nullptr, count,
                                                 worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "query parameters");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_Long DDS_ReadCondition_get_record_sizeI(void)
{
    // The record type is shared, so this one size holds for read, query and index conditions.
    return static_cast<DDS_Long>(sizeof(DDS_ReadConditionImpl));
}

// Clears the record's links without freeing what they point to, as the record owns neither the
// reader nor the core conditions. Afterwards DDS_ReadCondition_get_datareader returns NULL for it.
void DDS_ReadCondition_finalizeI(void *, void *record, void *)
{
    auto *self = static_cast<DDS_ReadCondition *>(record);
    if (self != nullptr) {
        self->reader = nullptr;
        self->core = nullptr;
        self->index = nullptr;
    }
}

}  // extern "C"
