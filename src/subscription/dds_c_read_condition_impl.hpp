// The record shared by read, query and index conditions (not exported).
#ifndef redevadi_subscription_dds_c_read_condition_impl_hpp
#define redevadi_subscription_dds_c_read_condition_impl_hpp

#include "dave/reader/dave_reader.h"
#include "domain/dds_c_condition_impl.h"
#include "redevadi/subscription/dds_c_subscription_fwd.h"

/* Read, query and index conditions share one record, so each is accepted where a read condition
 * is. A read or query condition has `core` set, an index condition `index`; the other is NULL. */
struct DDS_ReadConditionImpl {
    struct DDS_ConditionImpl base;   /* first: a read condition is a condition */
    DDS_DataReader *reader;
    struct DAVEPsReadCondition *core;
    struct DAVEPsIndexCondition *index;
};

#endif
