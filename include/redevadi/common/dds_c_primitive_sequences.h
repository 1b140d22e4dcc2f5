/* Sequences of the primitive types: DDS_<T>Seq for each primitive T.
 *
 * Every instance has all operations of generic/dds_c_sequence_TSeq.h, including the three
 * memory-manager operations; elements are copied by assignment, new slots are left as the heap
 * gives them and nothing is finalized. Seven instances also have equals, through the exported
 * element comparisons below. */
#ifndef redevadi_dds_c_primitive_sequences_h
#define redevadi_dds_c_primitive_sequences_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_CharSeq, DDS_Char)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_CharSeq, DDS_Char)

DDS_SEQUENCE(DDS_WcharSeq, DDS_Wchar)
DDS_SEQUENCE_EQUALS(DDS_WcharSeq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_WcharSeq, DDS_Wchar)

DDS_SEQUENCE(DDS_OctetSeq, DDS_Octet)
DDS_SEQUENCE_EQUALS(DDS_OctetSeq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_OctetSeq, DDS_Octet)

DDS_SEQUENCE(DDS_UInt8Seq, DDS_UInt8)
DDS_SEQUENCE_EQUALS(DDS_UInt8Seq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_UInt8Seq, DDS_UInt8)

DDS_SEQUENCE(DDS_Int8Seq, DDS_Int8)
DDS_SEQUENCE_EQUALS(DDS_Int8Seq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_Int8Seq, DDS_Int8)

DDS_SEQUENCE(DDS_ShortSeq, DDS_Short)
DDS_SEQUENCE_EQUALS(DDS_ShortSeq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_ShortSeq, DDS_Short)

DDS_SEQUENCE(DDS_UnsignedShortSeq, DDS_UnsignedShort)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_UnsignedShortSeq, DDS_UnsignedShort)

DDS_SEQUENCE(DDS_LongSeq, DDS_Long)
DDS_SEQUENCE_EQUALS(DDS_LongSeq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_LongSeq, DDS_Long)

DDS_SEQUENCE(DDS_UnsignedLongSeq, DDS_UnsignedLong)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_UnsignedLongSeq, DDS_UnsignedLong)

DDS_SEQUENCE(DDS_LongLongSeq, DDS_LongLong)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_LongLongSeq, DDS_LongLong)

DDS_SEQUENCE(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)

DDS_SEQUENCE(DDS_FloatSeq, DDS_Float)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_FloatSeq, DDS_Float)

DDS_SEQUENCE(DDS_DoubleSeq, DDS_Double)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_DoubleSeq, DDS_Double)

DDS_SEQUENCE(DDS_LongDoubleSeq, DDS_LongDouble)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_LongDoubleSeq, DDS_LongDouble)

DDS_SEQUENCE(DDS_BooleanSeq, DDS_Boolean)
DDS_SEQUENCE_EQUALS(DDS_BooleanSeq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_BooleanSeq, DDS_Boolean)

/* Element comparisons: TRUE when both pointers are NULL, FALSE when exactly one is, else TRUE
 * exactly when the stored values are equal (DDS_Boolean_equals compares the stored bytes, so two
 * different non-zero bytes are unequal). */
DDSCDllExport DDS_Boolean DDS_Wchar_equals(const DDS_Wchar *left, const DDS_Wchar *right);
DDSCDllExport DDS_Boolean DDS_Octet_equals(const DDS_Octet *left, const DDS_Octet *right);
DDSCDllExport DDS_Boolean DDS_UInt8_equals(const DDS_UInt8 *left, const DDS_UInt8 *right);
DDSCDllExport DDS_Boolean DDS_Int8_equals(const DDS_Int8 *left, const DDS_Int8 *right);
DDSCDllExport DDS_Boolean DDS_Short_equals(const DDS_Short *left, const DDS_Short *right);
DDSCDllExport DDS_Boolean DDS_Long_equals(const DDS_Long *left, const DDS_Long *right);
DDSCDllExport DDS_Boolean DDS_Boolean_equals(const DDS_Boolean *left, const DDS_Boolean *right);

DDS_EXTERN_C_END

#endif
