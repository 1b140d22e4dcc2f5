/* Wait sets: block the calling thread until an attached condition triggers or a timeout passes,
 * then hand back the triggered conditions.
 *
 * The record is opaque. A wait set does not own its conditions; the sequences it fills hold plain
 * pointers. Any thread may use a wait set, and several threads may wait on one at a time. */
#ifndef redevadi_dds_c_waitset_h
#define redevadi_dds_c_waitset_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/domain/dds_c_condition.h"
#include "redevadi/qos/dds_c_waitset_property.h"

struct DDS_WaitSetImpl;
typedef struct DDS_WaitSetImpl DDS_WaitSet;

DDS_EXTERN_C_BEGIN

/* A wait set with the default property (the first trigger event wakes the waiting thread). */
DDSCDllExport DDS_WaitSet *DDS_WaitSet_new(void);
/* A wait set with the given wake-up options (max_event_count > 0). */
DDSCDllExport DDS_WaitSet *DDS_WaitSet_new_ex(const struct DDS_WaitSetProperty_t *property);
/* OK; ERROR and the wait set kept when it cannot be deleted now (a thread waits on it). */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_delete(DDS_WaitSet *self);
/* Size of the record, for callers that provide storage to DDS_WaitSet_initialize. */
DDSCDllExport DDS_Long DDS_WaitSet_sizeof(void);
/* Initializes caller-provided storage of DDS_WaitSet_sizeof bytes with the default property. */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_initialize(DDS_WaitSet *self);
/* Releases what an initialized wait set holds (the storage stays the caller's); take_global_lock
 * says whether the process global lock is taken around giving back the globals reference.
 * ERROR, with everything kept, while the wait set cannot be deleted. */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_finalizeI(DDS_WaitSet *self, DDS_Boolean take_global_lock);

DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_attach_condition(DDS_WaitSet *self, DDS_Condition *cond);
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_detach_condition(DDS_WaitSet *self, DDS_Condition *cond);
/* Blocks until a condition triggers (OK, the triggered conditions in active_conditions) or the
 * timeout passes (TIMEOUT, length 0). An owned sequence grows as needed; a loaned one that is too
 * short keeps what fits and gives OUT_OF_RESOURCES. */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_wait(DDS_WaitSet *self, struct DDS_ConditionSeq *active_conditions,
                                                const struct DDS_Duration_t *timeout);
/* Every attached condition, triggered or not. */
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_get_conditions(DDS_WaitSet *self,
                                                          struct DDS_ConditionSeq *attached_conditions);
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_set_property(DDS_WaitSet *self,
                                                        const struct DDS_WaitSetProperty_t *property);
DDSCDllExport DDS_ReturnCode_t DDS_WaitSet_get_property(DDS_WaitSet *self, struct DDS_WaitSetProperty_t *property);

DDS_EXTERN_C_END

#endif
