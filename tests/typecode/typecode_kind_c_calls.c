/* The kind operations called from C, where a DDS_TCKind may hold any value of its underlying type
 * (an unassigned kind included), as a C application passes it. */
#include "redevadi/typecode/dds_c_typecode.h"

DDS_Boolean typecode_c_is_primitive(int kind);
DDS_UnsignedShort typecode_c_to_cdr_primitive_type(int kind);
DDS_ExceptionCode_t typecode_c_check_min_max(int kind, DDS_ExceptionCode_t previous);

DDS_Boolean typecode_c_is_primitive(int kind)
{
    return DDS_TCKind_is_primitive((DDS_TCKind) kind);
}

DDS_UnsignedShort typecode_c_to_cdr_primitive_type(int kind)
{
    return DDS_TCKind_to_cdr_primitive_type((DDS_TCKind) kind);
}

DDS_ExceptionCode_t typecode_c_check_min_max(int kind, DDS_ExceptionCode_t previous)
{
    DDS_ExceptionCode_t ex = previous;
    DDS_TypeCode_check_min_max_annotation_kind((DDS_TCKind) kind, &ex);
    return ex;
}
