/* The dynamic data engine's settings: the caller's property of one sample, its check, and the
 * memory-manager sizes derived from it. */
#ifndef redevadi_dynamicdata2_dds_c_dynamic_data2_h
#define redevadi_dynamicdata2_dds_c_dynamic_data2_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"

/* Settings of one dynamic-data sample. */
struct DDS_DynamicDataProperty_t {
    DDS_Long buffer_initial_size;        /* initial size of the value memory in bytes */
    DDS_Long buffer_max_size;            /* upper bound (-1: unlimited); checked, not enforced */
    DDS_Long buffer_max_size_increment;  /* growth step in bytes */
    DDS_Long reserved_setting;
    DDS_Long string_encoding_kind;
    DDS_Boolean one_based_indexing;      /* indexes written in member paths count from 1 */
};
typedef struct DDS_DynamicDataProperty_t DDS_DynamicDataProperty_t;

/* Sizes of the value memory derived from a property. */
struct DDS_DynamicData2ManagerProperty {
    DDS_Long initial_size;
    DDS_Long max_size;
    DDS_Long growth_percent;
};

DDS_EXTERN_C_BEGIN

/* {0, -1, 1024, 1, 1, FALSE} */
extern DDSCDllVariable const struct DDS_DynamicDataProperty_t DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;

/* TRUE when the property is consistent; otherwise logs the first fault (naming `function_name`). */
DDSCDllExport DDS_Boolean DDS_DynamicData2_verify_propertiesI(
        const struct DDS_DynamicDataProperty_t *property, const char *function_name);
/* The memory-manager sizes of a property (the default gives {128, 0x7fffffff, 100}). */
DDSCDllExport void DDS_DynamicData2_getManagerProperty(
        struct DDS_DynamicData2ManagerProperty *manager_property, const struct DDS_DynamicDataProperty_t *property);

DDS_EXTERN_C_END

#endif
