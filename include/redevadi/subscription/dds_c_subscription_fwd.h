/* The subscription side's opaque handles, for headers that only pass them around. The entity
 * typedefs themselves are in dds_c_domain_fwd.h. */
#ifndef redevadi_dds_c_subscription_fwd_h
#define redevadi_dds_c_subscription_fwd_h

#include "redevadi/common/dds_c_domain_fwd.h"

/* A query condition is a read condition with a filter expression; it is passed where a read
 * condition is taken. */
typedef struct DDS_ReadConditionImpl DDS_QueryCondition;
/* An index condition is a read condition over the samples one reader index files under a value;
 * it too is passed where a read condition is taken. */
typedef struct DDS_ReadConditionImpl DDS_IndexCondition;

#endif
