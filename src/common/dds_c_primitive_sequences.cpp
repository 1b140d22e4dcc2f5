// The fifteen primitive sequence instances and the element comparisons behind their equals.
#include "redevadi/common/dds_c_primitive_sequences.h"

#include "common/sequence_impl.hpp"

namespace {

// Compares the pointed-to values with ==, so it suits only element types for which that operator
// is the whole meaning of equality.
template <typename T>
DDS_Boolean valueEquals(const T *left, const T *right)
{
    // Reached with at least one null pointer, the comparison of the pointers themselves is true
    // only if both are null. Two absent elements are therefore equal, an absent and a present one
    // are not, and nothing null is dereferenced.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return *left == *right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

// A template cannot have C linkage, so each element type gets a named wrapper, which the sequence
// macros below can take as an argument. The compiler picks the instance of valueEquals from the
// pointer type.
DDS_Boolean DDS_Wchar_equals(const DDS_Wchar *left, const DDS_Wchar *right) { return valueEquals(left, right); }
DDS_Boolean DDS_Octet_equals(const DDS_Octet *left, const DDS_Octet *right) { return valueEquals(left, right); }
DDS_Boolean DDS_UInt8_equals(const DDS_UInt8 *left, const DDS_UInt8 *right) { return valueEquals(left, right); }
DDS_Boolean DDS_Int8_equals(const DDS_Int8 *left, const DDS_Int8 *right) { return valueEquals(left, right); }
DDS_Boolean DDS_Short_equals(const DDS_Short *left, const DDS_Short *right) { return valueEquals(left, right); }
DDS_Boolean DDS_Long_equals(const DDS_Long *left, const DDS_Long *right) { return valueEquals(left, right); }
// Booleans go through the same == as the numbers; nothing here first reduces a value to true or
// false.
DDS_Boolean DDS_Boolean_equals(const DDS_Boolean *left, const DDS_Boolean *right) { return valueEquals(left, right); }

}  // extern "C"

// Every sequence type takes the PRIMITIVE and MEMORY_MANAGER macros with the same element type in
// both. The EQUALS macro appears only for the seven types that have a comparison function above:
// DDS_LongSeq has one, DDS_FloatSeq does not. To give another type an equals, first add its
// element function to the extern "C" block, then name it in the macro.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_CharSeq, DDS_Char)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_CharSeq, DDS_Char)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_WcharSeq, DDS_Wchar)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_WcharSeq, DDS_Wchar_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_WcharSeq, DDS_Wchar)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_OctetSeq, DDS_Octet)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_OctetSeq, DDS_Octet_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_OctetSeq, DDS_Octet)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_UInt8Seq, DDS_UInt8)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_UInt8Seq, DDS_UInt8_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_UInt8Seq, DDS_UInt8)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_Int8Seq, DDS_Int8)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_Int8Seq, DDS_Int8_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_Int8Seq, DDS_Int8)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_ShortSeq, DDS_Short)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_ShortSeq, DDS_Short_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_ShortSeq, DDS_Short)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_UnsignedShortSeq, DDS_UnsignedShort)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_UnsignedShortSeq, DDS_UnsignedShort)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_LongSeq, DDS_Long)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_LongSeq, DDS_Long_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_LongSeq, DDS_Long)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_UnsignedLongSeq, DDS_UnsignedLong)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_UnsignedLongSeq, DDS_UnsignedLong)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_LongLongSeq, DDS_LongLong)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_LongLongSeq, DDS_LongLong)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_FloatSeq, DDS_Float)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_FloatSeq, DDS_Float)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_DoubleSeq, DDS_Double)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_DoubleSeq, DDS_Double)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_LongDoubleSeq, DDS_LongDouble)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_LongDoubleSeq, DDS_LongDouble)

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_BooleanSeq, DDS_Boolean)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_BooleanSeq, DDS_Boolean_equals)
DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_BooleanSeq, DDS_Boolean)
