/* Condition records and the library-internal condition operations. */
#ifndef redevadi_infrastructure_dds_c_condition_impl_h
#define redevadi_infrastructure_dds_c_condition_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_condition.h"
#include "zizo/zizo_area_levels.h"

struct DAVECondition;
struct DAVEGuardCondition;
struct ZIZOExclusiveArea;
struct ZIZOWorker;

/* Name of the exclusive area of every guard and counting condition (its level is the exported
 * DDS_CONDITION_EXCLUSIVE_AREA_LEVEL). */
#define DDS_CONDITION_EXCLUSIVE_AREA_NAME ZIZO_EA_NAME_CONDITION

/* C puts the first member of a struct at offset 0. The two records below begin with this one, so a
   pointer to either can be converted to a pointer to its base and back. */
struct DDS_ConditionImpl {
    struct DAVECondition *_presentation_condition;  /* set once at initialization */
    void *_user_object;
    struct DDS_ConditionHandler _handler;             /* inside the core condition's area */
    DDS_DomainParticipantFactory *_factory;          /* fetched lazily when NULL */
};

/* Keep _base first, or conversions between the guard condition and its base would point at the
   wrong address. */
struct DDS_GuardConditionImpl {
    struct DDS_ConditionImpl _base;
    struct ZIZOExclusiveArea *_ea;
};

/* Here too _base has to stay first. The _factory member below is separate from _base._factory:
   nothing in the layout ties the two, so setting or clearing one leaves the other as it was. */
struct DDS_CountingConditionImpl {
    struct DDS_ConditionImpl _base;
    struct ZIZOExclusiveArea *_ea;
    DDS_DomainParticipantFactory *_factory;          /* the counting condition's own, for teardown */
    /* A reader outside _ea may see a value that is about to change, so a decision that must agree
       with the count belongs inside the area. */
    DDS_Long _count;                                 /* inside _ea; read without it */
};

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_Boolean DDS_Condition_initializeI(DDS_Condition *self, DDS_DomainParticipantFactory *factory,
                                                    struct DAVECondition *presentation_condition);
DDSCDllExport void DDS_Condition_set_user_objectI(DDS_Condition *self, void *object);
DDSCDllExport void *DDS_Condition_get_user_objectI(DDS_Condition *self);
DDSCDllExport DDS_DomainParticipantFactory *DDS_Condition_get_participant_factoryI(DDS_Condition *self);
DDSCDllExport struct ZIZOWorker *DDS_Condition_get_workerI(DDS_Condition *self);
DDSCDllExport struct DAVECondition *DDS_Condition_get_presentation_conditionI(DDS_Condition *self);
DDSCDllExport DDS_Boolean DDS_Condition_is_index_conditionI(DDS_Condition *self);

DDSCDllExport DDS_GuardCondition *DDS_GuardCondition_newI(DDS_DomainParticipantFactory *factory, void *user_object);
DDSCDllExport struct ZIZOExclusiveArea *DDS_GuardCondition_get_exclusive_areaI(DDS_GuardCondition *self);

DDSCDllExport DDS_CountingCondition *DDS_CountingCondition_newI(DDS_DomainParticipantFactory *factory);
/* This function and its finalize counterpart answer with a DDS_Boolean, not a return code. Don't
   compare the result with DDS_RETCODE_OK, which is 0 in DDS and so equals false. */
DDSCDllExport DDS_Boolean DDS_CountingCondition_initialize(DDS_CountingCondition *self,
                                                          DDS_DomainParticipantFactory *factory, void *user_object);
DDSCDllExport DDS_Boolean DDS_CountingCondition_finalize(DDS_CountingCondition *self);

DDS_EXTERN_C_END

#endif
