/* Private declarations of the dynamic data handle module. */
#ifndef dynamicdata_dds_c_dynamic_data_impl_h
#define dynamicdata_dds_c_dynamic_data_impl_h

#include "redevadi/dynamicdata/dds_c_dynamic_data.h"

/* Type codes whose samples are DDS_DynamicData handles. A dynamic type support marks the type code
 * its plug-in hands out while the support lives, so that code that is given only that type code
 * (a content filter compiled for a topic of the type) knows the samples it is handed later are
 * handles, not records laid out as the type's generated structure. Marks are counted: a type code
 * marked twice stays marked until it is unmarked twice. Marking FALSE: NULL or out of memory
 * (logged). */
DDS_Boolean DDS_DynamicData_mark_handle_typeI(const DDS_TypeCode *type);
void DDS_DynamicData_unmark_handle_typeI(const DDS_TypeCode *type);
DDS_Boolean DDS_DynamicData_is_handle_typeI(const DDS_TypeCode *type);

#endif
