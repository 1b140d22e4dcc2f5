/* Templates of the dynamic data messages about bound members, member paths and the public
 * property check, and the equality walk's differences: declared here (for the dynamic data sources that print them) and defined with
 * the other templates of the API library in dds_log.cpp. */
#ifndef redevadi_common_dds_log_templates_dynamicdata_h
#define redevadi_common_dds_log_templates_dynamicdata_h

#include "common/dds_log.h"

/* Each row hands X a name, an id and a format, so one added row yields both the declaration below
   and the definition. The letters ending a name give the argument types in order: _dss takes an
   integer and then two strings, and callers must pass exactly those. Ids continue the main list's
   dynamic data range: submodule bit 18 gives 0x020F0000 + 18 x 0x400 = 0x020F4800, and index 0x17
   makes the first row 0x020F4817. They rise by one per row, and the last row carries no
   continuation backslash. */
#define DDS_LOG_DYNAMICDATA_TEMPLATE_LIST(X) \
    X(DDS_LOG_DYNAMICDATA2_HAS_A_BOUND_MEMBER_sd, 0x020F4817, " %s has a member with member id %d bound.\n") \
    X(DDS_LOG_DYNAMICDATA2_IS_BOUND_s, 0x020F4818, " %s is bound to a member of a different dynamic data object.\n") \
    X(DDS_LOG_DYNAMICDATA2_BIND_COMPLEX_MEMBER, 0x020F4819, " Bind complex member failed.\n") \
    X(DDS_LOG_DYNAMICDATA2_MULTIDIMENSIONAL_ARRAY_INDEX_OUT_OF_BOUNDS_dd, 0x020F481A, " Multidimensional array index number %d (with value %d) out of bounds.\n") \
    X(DDS_LOG_DYNAMICDATA2_MULTIDIMENSIONAL_ARRAY_DIMENSION_MISMATCH_dd, 0x020F481B, " Number of indexes provided (%d) do not match the array dimension (%d).\n") \
    X(DDS_LOG_DYNAMICDATA_INVALID_PROPERTY_s, 0x020F481C, "property invalid: %s\n") \
    X(DDS_LOG_DYNAMICDATA_INCONSISTENT_PROPERTIES_ss, 0x020F481D, "properties inconsistent: %s, %s\n") \
    X(DDS_LOG_DYNAMICDATA2_BOTH_MEMBERS_NOT_SET_ss, 0x020F481E, " Members not equal, '%s' is set but '%s' is not\n") \
    X(DDS_LOG_DYNAMICDATA2_STRING_NOT_EQUAL_ss, 0x020F481F, " Strings are not equal \"%s\" != \"%s\"\n") \
    X(DDS_LOG_DYNAMICDATA2_SEQUENCE_LENGTH_NOT_EQUAL_dd, 0x020F4820, "Sequence lengths are not equal %d != %d\n") \
    X(DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_NAME_ss, 0x020F4821, " Member %s not equal in type %s\n") \
    X(DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_dss, 0x020F4822, " Member with index %d not equal in member %s in type %s\n") \
    X(DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_d, 0x020F4823, " Member with index %d not equal\n") \
    X(DDS_LOG_DYNAMICDATA2_CANT_FIND_MEMBER_INDEX_ds, 0x020F4824, " Cannot find a member with index %d in type %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_AUTO_UNBIND, 0x020F4825, " finalizing object bound to a member, automatically unbinding now.\n") \
    X(DDS_LOG_DYNAMICDATA2_ZERO_COPY_FLAT_DATA_SUPPORT_s, 0x020F4826, \
      " DynamicData only supports zero copy types when combined with flat data. Zero copy will not be supported for type %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_SERIALIZATION_OPERATION_NOT_SUPPORTED_s, 0x020F4827, \
      " This operation is not supported for dynamic data objects with TypeCode kind %s.\n") \
    X(DDS_LOG_DYNAMICDATA2_ENUMERATION_GET_INCOMPATIBLE, 0x020F4828, \
      " Invalid API to get an enumeration. Only getters for DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_LONGLONG and " \
      "DDS_TK_ULONGLONG are valid.\n") \
    X(DDS_LOG_DYNAMICDATA2_BAD_COLLECTION_ENUM_KIND, 0x020F4829, \
      " Invalid API to get or set an enumeration in an array or sequence. Only APIs for arrays and sequences of " \
      "kind DDS_TK_LONG or DDS_TK_ULONG are valid.\n")

/* These declarations must be seen before the definitions in dds_log.cpp. In C++ a const object at
   namespace scope is private to its source file unless an earlier declaration made it extern, so
   without them other sources could not link to the templates. The macro supplies its own
   semicolon, which is why the rows have no separator. */
DDS_EXTERN_C_BEGIN
#define DDS_LOG_DECLARE_DYNAMICDATA_TEMPLATE(name, id, text) \
    extern DDSCDllVariable const struct VOXLogMessageTemplate name;
DDS_LOG_DYNAMICDATA_TEMPLATE_LIST(DDS_LOG_DECLARE_DYNAMICDATA_TEMPLATE)
#undef DDS_LOG_DECLARE_DYNAMICDATA_TEMPLATE
DDS_EXTERN_C_END

#endif
