/* Reader indexes and index conditions. The core keeps each index (a named comparator over sample
 * information) and evaluates its conditions; this file offers the three comparators, the checks
 * around the core calls, and places the index-condition record in its core condition's
 * user-object area. The record is the one read and query conditions use, so reads, takes, wait
 * sets and deletion take an index condition wherever a read condition is accepted. */
#include "subscription/dds_c_subscription_local.hpp"
#include "common/dds_activity.h"

#include <type_traits>

#include "dave/reader/dave_reader.h"
#include "dave/common/dave_sample_info.h"
#include "domain/dds_c_condition_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "redevadi/subscription/dds_c_datareader_index.h"
#include "subscription/dds_c_read_condition_impl.hpp"

using redevadi::subscription::kSubmodule;

/* The core hands its comparators core sample-information records, which share the public layout. */
static_assert(sizeof(DDS_SampleInfo) == sizeof(DAVESampleInfo) && alignof(DDS_SampleInfo) == alignof(DAVESampleInfo),
              "sample information layouts differ");

namespace {

// Each mask goes to DDS_StateMask_to_presentation_maskI beside the matching ANY constant when an
// index condition is created. There is one low bit for each state kind of the DDS standard: two
// for sample states, two for view states and three for instance states, so 0x7 covers alive,
// disposed and no-writers together.
constexpr DDS_UnsignedLong kSampleStateKinds = 0x3u;
constexpr DDS_UnsignedLong kViewStateKinds = 0x3u;
constexpr DDS_UnsignedLong kInstanceStateKinds = 0x7u;

/* Sequence numbers: the high word signed, then the low word unsigned. */
int compareSequenceNumbers(const DDS_SequenceNumber_t &left, const DDS_SequenceNumber_t &right)
{
    // The words are compared, not subtracted, because the difference of two 32-bit words need not
    // fit in an int. The high words decide alone when they differ: {0, 9} against {1, 2} gives -1
    // although 9 is greater than 2.
    if (left.high != right.high) {
        return left.high > right.high ? 1 : -1;
    }
    if (left.low != right.low) {
        return left.low > right.low ? 1 : -1;
    }
    return 0;
}

const DDS_SampleInfo *asPublic(const DAVESampleInfo *info)
{
    // Reinterprets the pointer without copying, so the result is valid only as long as the core's
    // record. The static_assert above compares size and alignment, not field order: a field moved
    // in one structure has to move in the other too, or the comparators would read the wrong
    // member.
    return reinterpret_cast<const DDS_SampleInfo *>(info);
}

// Has the exact signature the core calls through. Casting the public comparator's function pointer
// to the core's type instead would make the call undefined, which is why each public comparator
// has a small wrapper of this kind.
int correlationThunk(const DAVESampleInfo *left, const DAVESampleInfo *right)
{
    return DDS_DataReader_correlation_index_compare(asPublic(left), asPublic(right));
}

int relatedSampleIdentityThunk(const DAVESampleInfo *left, const DAVESampleInfo *right)
{
    return DDS_DataReader_related_sample_identity_index_compare(asPublic(left), asPublic(right));
}

int relatedSourceGuidThunk(const DAVESampleInfo *left, const DAVESampleInfo *right)
{
    return DDS_DataReader_related_source_guid_index_compare(asPublic(left), asPublic(right));
}

/* The participant-level call-legality test of creating and deleting what a reader contains. */
bool legal(DDS_DataReader *self, ZIZOWorker *worker)
{
    // A refusal is logged here, so callers return at once without a line of their own. The
    // arguments read self->entity, so self has to be checked for null before this is called.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_TRUE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return false;
    }
    return true;
}

DDS_ReturnCode_t createIndex(DDS_DataReader *self, const char *index_name, DAVEPsIndexComparator comparator)
{
    // Both pointers are tested before the activity scope opens, since the worker lookup after it
    // already reads self. When both are null, the message names self.
    if (self == nullptr || index_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "index_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The scope object has a name so that it lasts until the function returns; an unnamed
    // temporary would end with this statement.
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_INDEX);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // Creating an index needs an enabled reader. DDS_DataReader_delete_index makes no such test.
    if (!DDS_Entity_is_enabled(&self->entity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!legal(self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (self->pres_reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "reader");
        return DDS_RETCODE_ERROR;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Whatever reason the core gives for a refusal, the caller gets DDS_RETCODE_ERROR; the reason
    // code stays local.
    if (!DAVEPsReader_createIndex(self->pres_reader, &reason, index_name, comparator, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_CREATE_FAILURE_s, "index");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Looks at the sequence number alone: two samples related to different writers, both with number
// 7, compare equal.
int DDS_DataReader_correlation_index_compare(const DDS_SampleInfo *left, const DDS_SampleInfo *right)
{
    return compareSequenceNumbers(left->related_sample_identity.sequence_number,
                                  right->related_sample_identity.sequence_number);
}

int DDS_DataReader_related_sample_identity_index_compare(const DDS_SampleInfo *left, const DDS_SampleInfo *right)
{
    // The writer GUID orders first and the number counts only within one writer. If writer A sorts
    // before writer B, A's number 50 still comes before B's number 3.
    const int byWriter = DDS_GUID_compare(&left->related_sample_identity.writer_guid,
                                          &right->related_sample_identity.writer_guid);
    if (byWriter != 0) {
        return byWriter;
    }
    return compareSequenceNumbers(left->related_sample_identity.sequence_number,
                                  right->related_sample_identity.sequence_number);
}

int DDS_DataReader_related_source_guid_index_compare(const DDS_SampleInfo *left, const DDS_SampleInfo *right)
{
    // No sequence number takes part, so samples with the same related source GUID compare equal
    // however many requests they belong to.
    return DDS_GUID_compare(&left->related_source_guid, &right->related_source_guid);
}

DDS_ReturnCode_t DDS_DataReader_create_correlation_index(DDS_DataReader *self, const char *index_name)
{
    return createIndex(self, index_name, &correlationThunk);
}

DDS_ReturnCode_t DDS_DataReader_create_related_sample_identity_index(DDS_DataReader *self, const char *index_name)
{
    return createIndex(self, index_name, &relatedSampleIdentityThunk);
}

DDS_ReturnCode_t DDS_DataReader_create_related_source_guid_index(DDS_DataReader *self, const char *index_name)
{
    return createIndex(self, index_name, &relatedSourceGuidThunk);
}

DDS_ReturnCode_t DDS_DataReader_delete_index(DDS_DataReader *self, const char *index_name)
{
    if (self == nullptr || index_name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "index_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_INDEX);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (!legal(self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (self->pres_reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "reader");
        return DDS_RETCODE_ERROR;
    }
    /* Refused for an unknown name and while index conditions use the index. */
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Unlike a failed creation, a refusal adds no log line here; the caller sees only
    // DDS_RETCODE_ERROR.
    if (!DAVEPsReader_deleteIndex(self->pres_reader, &reason, index_name, worker)) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_IndexCondition *DDS_DataReader_create_indexcondition(DDS_DataReader *self, DDS_SampleStateMask sample_states,
                                                         DDS_ViewStateMask view_states,
                                                         DDS_InstanceStateMask instance_states,
                                                         const char *index_name, const DDS_SampleInfo *index_value)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_CREATE_CONDITION);
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!legal(self, worker)) {
        return nullptr;
    }
    // The factory is needed to initialize the base condition further down. It is fetched before
    // the core condition is created, so a failure at this point leaves nothing to undo.
    DDS_DomainParticipantFactory *factory = DDS_Entity_get_participant_factoryI(&self->entity);
    if (factory == nullptr || worker == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, factory == nullptr ? "factory" : "worker");
        return nullptr;
    }
    if (self->pres_reader == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "reader");
        return nullptr;
    }
    /* The core refuses an unknown index name and a NULL value. */
    DAVEPsIndexCondition *core = DAVEPsReader_createIndexCondition(
            self->pres_reader, index_name, reinterpret_cast<const DAVESampleInfo *>(index_value),
            DDS_StateMask_to_presentation_maskI(sample_states, DDS_ANY_SAMPLE_STATE, kSampleStateKinds),
            DDS_StateMask_to_presentation_maskI(view_states, DDS_ANY_VIEW_STATE, kViewStateKinds),
            DDS_StateMask_to_presentation_maskI(instance_states, DDS_ANY_INSTANCE_STATE, kInstanceStateKinds), worker);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DDS_IndexCondition");
        return nullptr;
    }
    // The record is not allocated on its own: it is the user-object area of the core condition, so
    // it must not be used after that core condition is deleted.
    auto *condition = static_cast<DDS_IndexCondition *>(DAVEPsIndexCondition_getUserObject(core));
    // The core condition already exists here, so both failures delete it again before returning
    // null. Otherwise it would stay attached to the reader with no public record to delete it
    // through.
    if (condition == nullptr ||
        !DDS_Condition_initializeI(&condition->base, factory, DAVEPsIndexCondition_asCondition(core))) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "Condition");
        DAVEPsReader_deleteIndexCondition(self->pres_reader, core, worker);
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObject;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObject);
    // The application's user object is placed from the record's address and size and the
    // participant's index_condition_user_object setting. A change to the size of the record
    // therefore moves it as well.
    DDS_Condition_set_user_objectI(&condition->base,
                                   redevadi::subscription::userObjectAfter(condition, sizeof(*condition),
                                                                           userObject.index_condition_user_object));
    // The core condition is stored in index while core stays null. Code that shares this record
    // with read conditions has to check which of the two is set before using either.
    condition->reader = self;
    condition->core = nullptr;
    condition->index = core;
    return condition;
}

DDS_ReadCondition *DDS_IndexCondition_as_readcondition(DDS_IndexCondition *self)
{
    return self;
}

DDS_Condition *DDS_IndexCondition_as_condition(DDS_IndexCondition *self)
{
    // A null self is answered with null before the address of its member is formed.
    return self != nullptr ? &self->base : nullptr;
}

DDS_IndexCondition *DDS_IndexCondition_narrow(DDS_Condition *condition)
{
    if (condition == nullptr) {
        return nullptr;
    }
    // Goes from the public condition to its core condition and asks whether that is an index
    // condition. If so, the result is the same user-object pointer that
    // DDS_DataReader_create_indexcondition returned; otherwise it is null.
    DAVEPsIndexCondition *core =
            DAVEPsIndexCondition_fromCondition(DDS_Condition_get_presentation_conditionI(condition));
    return core != nullptr ? static_cast<DDS_IndexCondition *>(DAVEPsIndexCondition_getUserObject(core)) : nullptr;
}

}  // extern "C"
