/* The wait-set record and the operations through which the asynchronous wait set drives a wait
 * set from its own threads. */
#ifndef redevadi_infrastructure_dds_c_waitset_impl_h
#define redevadi_infrastructure_dds_c_waitset_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_waitset.h"
#include "zizo/zizo_area_levels.h"

struct DAVEWaitSet;
struct ZIZOExclusiveArea;
struct ZIZOWorker;

/* Name of every wait set's exclusive area (its level, above the conditions', is the exported
 * DDS_WAITSET_EXCLUSIVE_AREA_LEVEL). */
#define DDS_WAITSET_EXCLUSIVE_AREA_NAME ZIZO_EA_NAME_WAITSET

struct DDS_WaitSetImpl {
    struct DAVEWaitSet *_presentation_waitset;
    struct ZIZOExclusiveArea *_ea;
    void *_user_object;
    DDS_DomainParticipantFactory *_factory;
};

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_WaitSet *DDS_WaitSet_newI(DDS_DomainParticipantFactory *factory, DDS_Long max_event_count,
                                            const struct DDS_Duration_t *max_event_delay);
DDSCDllExport DDS_Boolean DDS_WaitSet_initializeI(DDS_WaitSet *self, DDS_DomainParticipantFactory *factory,
                                                  DDS_Long max_event_count,
                                                  const struct DDS_Duration_t *max_event_delay);
/* Finalizes and frees; the record is kept (and ERROR returned) while the core still holds it. */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_deleteI(DDS_WaitSet *self, DDS_Boolean take_global_lock);
DDSCDllExport struct ZIZOWorker *DDS_WaitSet_get_workerI(DDS_WaitSet *self);

DDSCDllExport void DDS_WaitSet_set_user_objectI(DDS_WaitSet *self, void *object);
DDSCDllExport void *DDS_WaitSet_get_user_objectI(DDS_WaitSet *self);

/* The wait alone: no conditions read, the wait phase left open (end it with DDS_WaitSet_end_waitI). */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_waitI(DDS_WaitSet *self, struct DDS_ConditionSeq *active_conditions,
                                                 const struct DDS_Duration_t *timeout);
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_end_waitI(DDS_WaitSet *self);
/* A walk over the attached (or only the triggered) conditions; returns their number. Every walk
 * started must be ended on the same thread. */
DDSCDllExport DDS_Long DDS_WaitSet_start_conditions_iteratorI(DDS_WaitSet *self, DDS_Boolean active_only);
DDSCDllExport DDS_Condition *DDS_WaitSet_get_next_conditionI(DDS_WaitSet *self, DDS_Boolean active_only);
DDSCDllExport void DDS_WaitSet_end_conditions_iteratorI(DDS_WaitSet *self);
/* FALSE keeps the attached condition from waking waiting threads and from being reported. */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_mask_condition(DDS_WaitSet *self, DDS_Condition *cond,
                                                          DDS_Boolean unmasked);
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_get_conditionsI(DDS_WaitSet *self, struct DDS_ConditionSeq *sequence,
                                                           DDS_Boolean active_only, struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
