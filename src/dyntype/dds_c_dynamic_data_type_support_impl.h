/* The registration data of a dynamic type, shared by the type plug-in and the type support. */
#ifndef dyntype_dds_c_dynamic_data_type_support_impl_h
#define dyntype_dds_c_dynamic_data_type_support_impl_h

#include "redevadi/dyntype/dds_c_dynamic_data_type_support.h"

struct DDS_DynamicData2PluginSupport {
    DDS_TypeCode *type;                      /* the support's own copy of the type */
    DDS_DynamicData *prototype;              /* a sample at its initial values (sizes, minimum) */
    DDS_Boolean keyed;
    DDS_Boolean marked;                      /* type marked as a handle type (unmarked on delete) */
    DDS_Long zeroCopyEnabled;                /* 1: shared-memory reference transfer of a flat-data type */
    DDS_UnsignedLong maxSerializedSize;      /* XCDR2 with header; 0x7ffffbff when unbounded */
    struct DDS_DynamicDataTypeProperty_t property;
};

#endif
