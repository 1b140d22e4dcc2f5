/* Wake-up options of a wait set: how many trigger events the core gathers before it wakes a
 * waiting thread, and how long it may hold a wake-up back after the first event. */
#ifndef redevadi_dds_c_waitset_property_h
#define redevadi_dds_c_waitset_property_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

struct VOXXMLSaveContext;

struct DDS_WaitSetProperty_t {
    DDS_Long max_event_count;           /* greater than 0 */
    struct DDS_Duration_t max_event_delay;
};
typedef struct DDS_WaitSetProperty_t DDS_WaitSetProperty_t;

/* The default: the first trigger event wakes the waiting thread at once. */
#define DDS_WaitSetProperty_t_INITIALIZER {1, DDS_DURATION_INFINITE_INITIALIZER}

DDS_EXTERN_C_BEGIN

/* TRUE when the counts are equal and the delays compare equal (DDS_Duration_compare); the
 * arguments are not checked. */
DDSCDllExport DDS_Boolean DDS_WaitSetProperty_is_equal(const struct DDS_WaitSetProperty_t *left,
                                                       const struct DDS_WaitSetProperty_t *right);
/* Writes the "wait_set" element with what differs from base (NULL: everything); nothing when base
 * equals self or the context has failed. */
DDSCDllExport void DDS_WaitSetProperty_save(const struct DDS_WaitSetProperty_t *self,
                                            const struct DDS_WaitSetProperty_t *base,
                                            struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
