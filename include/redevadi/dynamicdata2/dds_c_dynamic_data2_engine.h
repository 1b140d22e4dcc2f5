/* The dynamic data engine: one sample of a type known only at run time. Its values live in an
 * inline memory laid out from a private, laid-out copy of the type code; members are reached by
 * name, by member id (structures: 1-based position, base members first; arrays and sequences:
 * index + 1; unions: a case label) or by a member path such as "a.b[3].c" (indexes count from 0,
 * or from 1 with the property's one_based_indexing). The core's XCDR interpreter serializes and
 * deserializes the sample directly over its memory.
 *
 * Failures leave the sample as it was, except that reaching a member through an unset optional
 * structure on a set makes that structure present. One thread at a time uses an engine. */
#ifndef redevadi_dynamicdata2_dds_c_dynamic_data2_engine_h
#define redevadi_dynamicdata2_dds_c_dynamic_data2_engine_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2.h"

typedef struct DDS_DynamicData2 DDS_DynamicData2;
typedef DDS_Long DDS_DynamicDataMemberId;

#define DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED 0

struct DDS_DynamicDataMemberInfo {
    DDS_DynamicDataMemberId member_id;
    const char *member_name;
    DDS_Boolean member_exists;
    DDS_TCKind member_kind;
    DDS_UnsignedLong representation_count;
    DDS_UnsignedLong element_count;
    DDS_TCKind element_kind;
};

/* Summary of a sample: its member count, the bytes of value memory in use, and two fields that are
 * always 1 and TRUE. */
struct DDS_DynamicDataInfo {
    DDS_Long member_count;
    DDS_Long stored_size;
    DDS_Long info_kind;
    DDS_Boolean info_flag;
};

struct VOXXCdrInterpreterPrograms;

DDS_EXTERN_C_BEGIN

/* A sample of `type` (structure, value type, union; aliases followed) with every value at its
 * initial value (0, empty, absent, a union at the discriminator selecting its default member); a
 * NULL type gives an object without type (see bind_type, bind_complex_member). NULL, logged, on an
 * unsupported type or a bad or NULL property (DDS_DYNAMIC_DATA_PROPERTY_DEFAULT is the default one). The engine
 * copies the type code; the caller's type code must outlive the engine only for get_type. */
DDSCDllExport DDS_DynamicData2 *DDS_DynamicData2_new(const DDS_TypeCode *type,
                                                     const struct DDS_DynamicDataProperty_t *property);
/* Refused, with a log line, while a member of self is bound to a view: self and the view stay as
 * they are, and the caller unbinds the view and deletes again. Deleting a view unbinds it first. */
DDSCDllExport void DDS_DynamicData2_delete(DDS_DynamicData2 *self);
/* For an owner that lets go of the object for good (a public handle deleted or finalized): the
 * object is deleted now, or, while a member is bound (the refusal of DDS_DynamicData2_delete is
 * logged), when that view is unbound or deleted; the view stays usable meanwhile. */
DDSCDllExport void DDS_DynamicData2_abandonI(DDS_DynamicData2 *self);
DDSCDllExport const DDS_TypeCode *DDS_DynamicData2_get_type(const DDS_DynamicData2 *self);
DDSCDllExport DDS_TCKind DDS_DynamicData2_get_type_kind(const DDS_DynamicData2 *self);
/* Every member back to its initial value. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_clear_all_members(DDS_DynamicData2 *self);
/* An optional member becomes absent (also a member of an optional type reached by a path). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_clear_optional_member(
        DDS_DynamicData2 *self, const char *member_name, DDS_DynamicDataMemberId member_id);

/* Primitive values. A getter converts to the requested kind where no value is lost (a narrower
 * integer, sign-extended when signed, also to an unsigned kind: a short read as an unsigned long;
 * an enumeration as a long; a char as a wchar; a float as a double); a setter takes its own kind
 * only (an enumeration: a long or unsigned long naming one of its enumerators). Codes:
 * BAD_PARAMETER for arguments; ILLEGAL_OPERATION for a kind mismatch; NO_DATA on get for a member
 * the sample does not hold (an unset optional member, a union member that is not selected, a
 * sequence element past the length) and for a member that does not resolve (a name, id or index
 * the type does not have), ERROR on set for one that does not resolve; ERROR for a union member
 * named by a name and an id of different members and for a label outside the discriminator's
 * range. The other member operations give the same codes. */
#define DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(NAME, TYPE) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME(DDS_DynamicData2 *self, const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id, TYPE value); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME(const DDS_DynamicData2 *self, TYPE *value, \
                                                               const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_array(DDS_DynamicData2 *self, const char *member_name, \
                                                                     DDS_DynamicDataMemberId member_id, \
                                                                     DDS_UnsignedLong length, const TYPE *values); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_array(const DDS_DynamicData2 *self, TYPE *values, \
                                                                     DDS_UnsignedLong *length, \
                                                                     const char *member_name, \
                                                                     DDS_DynamicDataMemberId member_id);
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(short, DDS_Short)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(long, DDS_Long)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(ushort, DDS_UnsignedShort)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(ulong, DDS_UnsignedLong)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(float, DDS_Float)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(double, DDS_Double)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(boolean, DDS_Boolean)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(char, DDS_Char)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(octet, DDS_Octet)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(longlong, DDS_LongLong)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(ulonglong, DDS_UnsignedLongLong)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(wchar, DDS_Wchar)
DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS(longdouble, DDS_LongDouble)
#undef DDS_DYNAMIC_DATA2_PRIMITIVE_ACCESSORS

/* The _array accessors serve sequences and arrays of that element kind (an enumeration: long and
 * unsigned long). A sequence takes the length given (within its bound), an array exactly its
 * element count. The getter's *length is the capacity of `values` in, the element count out; a
 * capacity too small gives PRECONDITION_NOT_MET with the count needed in *length. A NULL `values`
 * asks for the count alone, whatever *length holds: OK when it is 0, else PRECONDITION_NOT_MET,
 * with nothing logged. */

/* Strings. NULL stores the empty string; a text past the bound gives ILLEGAL_OPERATION. The getter
 * copies into *value when *size (bytes, the terminator included) suffices, allocates a string
 * (DDS_String_free) when *value is NULL, else gives PRECONDITION_NOT_MET and the size needed. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_string(DDS_DynamicData2 *self, const char *member_name,
                                                           DDS_DynamicDataMemberId member_id, const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_string(const DDS_DynamicData2 *self, char **value,
                                                           DDS_UnsignedLong *size, const char *member_name,
                                                           DDS_DynamicDataMemberId member_id);

/* Wide strings (16-bit units): the same rules, sizes in units with the terminator. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_wstring(DDS_DynamicData2 *self, const char *member_name,
                                                            DDS_DynamicDataMemberId member_id, const DDS_Wchar *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_wstring(const DDS_DynamicData2 *self, DDS_Wchar **value,
                                                            DDS_UnsignedLong *size, const char *member_name,
                                                            DDS_DynamicDataMemberId member_id);

/* Complex members: the member's value copied from or into an engine of the member's type. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_complex_member(DDS_DynamicData2 *self, const char *member_name,
                                                                   DDS_DynamicDataMemberId member_id,
                                                                   const DDS_DynamicData2 *value);
/* Copies the member into the caller's engine, which takes the member's type (its previous type
 * and values are dropped); an unset optional member or a union member that is not selected gives
 * NO_DATA and leaves `value` as it was. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_complex_member(const DDS_DynamicData2 *self,
                                                                   DDS_DynamicData2 *value, const char *member_name,
                                                                   DDS_DynamicDataMemberId member_id);

/* Binding a member: `value` (an object of its own, which loses its type and values) becomes a view
 * of a structure, value type, union, array or sequence member of self (named by name, id or path):
 * reads and writes through the view act on self's member in place. A union member that is not
 * selected is selected at once; an absent optional member or a sequence element past the length is
 * made, and given back when the view is unbound without having been written. While bound, self
 * refuses changes of its own (PRECONDITION_NOT_MET), the view refuses a new type, memory or CDR
 * form; one member of an object is bound at a time. Deleting the view unbinds it; deleting self
 * while the view is bound is refused (DDS_DynamicData2_delete). A primitive or string member: BAD_PARAMETER. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_bind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value,
                                                                    const char *member_name,
                                                                    DDS_DynamicDataMemberId member_id);
/* Ends the binding of a view to a member of self: the view becomes an object without type. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_unbind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value);
/* Whether the object is a view bound to a member of another, or has a view bound to one of its own. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_is_bound(const DDS_DynamicData2 *self);
/* The object takes the type (its values are dropped and it holds the type's initial values); a
 * type that cannot be bound gives ERROR and leaves it without type. unbind_type leaves it without
 * type. Both refuse a view and an object with a bound member (PRECONDITION_NOT_MET). An object
 * without type (DDS_DynamicData2_new with a NULL type) refuses value operations with
 * PRECONDITION_NOT_MET. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_bind_type(DDS_DynamicData2 *self, const DDS_TypeCode *type);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_unbind_type(DDS_DynamicData2 *self);
/* Always TRUE. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_is_valid(const DDS_DynamicData2 *self);
/* Nothing to compact (OK); PRECONDITION_NOT_MET while a member is bound. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_compact(DDS_DynamicData2 *self);

/* Unions: the discriminator as a 32-bit value. Setting it to a value that selects another member
 * gives that member its initial value (none selected: no member has a value). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_discriminator(DDS_DynamicData2 *self, DDS_Long value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_discriminator(const DDS_DynamicData2 *self, DDS_Long *value);

/* Queries. */
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2_get_member_count(const DDS_DynamicData2 *self);
DDSCDllExport DDS_Boolean DDS_DynamicData2_member_exists(const DDS_DynamicData2 *self, const char *member_name,
                                                         DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_Boolean DDS_DynamicData2_member_exists_in_type(const DDS_DynamicData2 *self,
                                                                 const char *member_name,
                                                                 DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_member_info(const DDS_DynamicData2 *self,
                                                                struct DDS_DynamicDataMemberInfo *info,
                                                                const char *member_name,
                                                                DDS_DynamicDataMemberId member_id);

/* Member `index` (0-based, base members first; a union: index 0, the selected member). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_member_info_by_index(const DDS_DynamicData2 *self,
                                                                         struct DDS_DynamicDataMemberInfo *info,
                                                                         DDS_UnsignedLong index);
/* The member's type as the caller's type code holds it (owned by that type code). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_member_type(const DDS_DynamicData2 *self,
                                                                const DDS_TypeCode **type_out,
                                                                const char *member_name,
                                                                DDS_DynamicDataMemberId member_id);
/* Whether a structure member is a key (arrays, sequences and unions: UNSUPPORTED). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_is_member_key(const DDS_DynamicData2 *self, DDS_Boolean *is_key_out,
                                                              const char *member_name,
                                                              DDS_DynamicDataMemberId member_id);
/* A member back to its initial value (an optional one becomes absent). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_clear_member(DDS_DynamicData2 *self, const char *member_name,
                                                             DDS_DynamicDataMemberId member_id);
/* Every member that is not a key back to its initial value. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_clear_nonkey_members(DDS_DynamicData2 *self);
/* Size of the sample's encoding in that encapsulation (see below), with the 4-byte encapsulation
 * header when include_encapsulation is set; 0 when it cannot be serialized. */
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2_get_serialized_size(const DDS_DynamicData2 *self,
                                                                    DDS_Boolean include_encapsulation,
                                                                    DDS_UnsignedShort encapsulation_id);

/* The largest serialized size of any sample of the type in that encapsulation (0x7ffffbff when
 * unbounded), with the header when include_encapsulation is set. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_serialized_sample_max_size(const DDS_DynamicData2 *self,
                                                                               DDS_UnsignedLong *size,
                                                                               DDS_Boolean include_encapsulation,
                                                                               DDS_UnsignedShort encapsulation_id);
/* The size of an inline memory able to hold the XCDR2 encoding of the largest sample. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_estimated_max_buffer_size(const DDS_DynamicData2 *self,
                                                                              DDS_UnsignedLong *size);

/* Copy and equality: other must be of an equal type. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_copy(DDS_DynamicData2 *self, const DDS_DynamicData2 *other);
DDSCDllExport DDS_Boolean DDS_DynamicData2_equal(const DDS_DynamicData2 *self, const DDS_DynamicData2 *other);

/* CDR form: the 4-byte encapsulation header followed by the body, in the type's native (here
 * little-endian) encapsulation for `representation`: DDS_XCDR_DATA_REPRESENTATION (0) gives XCDR1,
 * DDS_XCDR2_DATA_REPRESENTATION (2) XCDR2, DDS_AUTO_DATA_REPRESENTATION (-1) the one the type
 * allows first; a representation the type does not allow gives BAD_PARAMETER. With a NULL buffer
 * *length receives the exact size; otherwise *length is the capacity in and the bytes written out,
 * and a buffer too small gives ERROR. to_cdr_buffer uses XCDR1. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer(const DDS_DynamicData2 *self, char *buffer,
                                                              DDS_UnsignedLong *length);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_ex(const DDS_DynamicData2 *self, char *buffer,
                                                                 DDS_UnsignedLong *length,
                                                                 DDS_DataRepresentationId_t representation);
/* Replaces the values with those of an encapsulated sample; bytes that do not encode a sample of
 * the type give BAD_PARAMETER and leave the sample as it was. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_cdr_buffer(DDS_DynamicData2 *self, const char *buffer,
                                                                DDS_UnsignedLong length);

/* Caller storage for the sample's values: a memory manager is built inside `storage` (its start
 * aligned up to 16 bytes, the bytes skipped unused) and the values live there from then on, never
 * growing beyond it; the engine never frees the storage, which must outlive the sample or the next
 * set_buffer. keep_values TRUE carries the current values over (OUT_OF_RESOURCES when they do not
 * fit, nothing changed); FALSE starts from initial values. Storage and size both NULL/0 go back
 * to engine-owned memory. A size without storage or storage without size: PRECONDITION_NOT_MET. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_buffer(DDS_DynamicData2 *self, void *storage,
                                                           DDS_UnsignedLong size);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_buffer_ex(DDS_DynamicData2 *self, void *storage,
                                                              DDS_UnsignedLong size, DDS_Boolean keep_values);
/* Bytes of value memory in use (in CDR form: the size of the caller's CDR buffer). */
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2_get_buffer_size(const DDS_DynamicData2 *self);
/* CDR form: the object holds the caller's buffer (an encapsulated sample of its type, not copied,
 * not read here; it must outlive the object or the next set_cdr_buffer) in place of native values,
 * which are dropped. The object stays in CDR form until deleted (set_cdr_buffer again replaces the
 * buffer): member access, copy, equality, clearing, deserialization into it, set_buffer and
 * get_estimated_max_buffer_size refuse it with PRECONDITION_NOT_MET (FALSE, 0); the type queries,
 * get_cdr_buffer, get_buffer_size, serialization (the caller's bytes when they are in the
 * encapsulation asked for, else re-encoded; ERROR when they do not hold a sample of the type),
 * serialized sizes and key hashes work. NULL self or buffer: BAD_PARAMETER. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_cdr_buffer(DDS_DynamicData2 *self, const char *buffer,
                                                               DDS_UnsignedLong size);
/* The buffer of the CDR form and its size; NULL (logged) for an object not in CDR form. */
DDSCDllExport const char *DDS_DynamicData2_get_cdr_buffer(const DDS_DynamicData2 *self, DDS_UnsignedLong *size);
DDSCDllExport DDS_Boolean DDS_DynamicData2_is_cdr(const DDS_DynamicData2 *self);
/* Kept for callers of earlier interfaces: the memory grows as needed, nothing to do. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_ensure_buffer_size(DDS_DynamicData2 *self, DDS_UnsignedLong size);
/* Not supported by this engine (UNSUPPORTED; to_string: 0): the CDR operations above and the
 * formatter take their place. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_stream(const DDS_DynamicData2 *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_stream(DDS_DynamicData2 *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_key_stream(const DDS_DynamicData2 *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_key_streamI(DDS_DynamicData2 *self, void *stream);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2_to_string(const DDS_DynamicData2 *self, char *text,
                                                          DDS_UnsignedLong size);

/* 8-bit integers, stored as octets (members of kind DDS_TK_OCTET). */
#define DDS_DYNAMIC_DATA2_OCTET_ALIAS_ACCESSORS(NAME, TYPE) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME(DDS_DynamicData2 *self, const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id, TYPE value); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME(const DDS_DynamicData2 *self, TYPE *value, \
                                                               const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_array(DDS_DynamicData2 *self, const char *member_name, \
                                                                     DDS_DynamicDataMemberId member_id, \
                                                                     DDS_UnsignedLong length, const TYPE *values); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_array(const DDS_DynamicData2 *self, TYPE *values, \
                                                                     DDS_UnsignedLong *length, \
                                                                     const char *member_name, \
                                                                     DDS_DynamicDataMemberId member_id);
DDS_DYNAMIC_DATA2_OCTET_ALIAS_ACCESSORS(int8, DDS_Int8)
DDS_DYNAMIC_DATA2_OCTET_ALIAS_ACCESSORS(uint8, DDS_UInt8)
#undef DDS_DYNAMIC_DATA2_OCTET_ALIAS_ACCESSORS

/* Signed-binding forms: as the plain accessors, and a signed value also stands for the unsigned
 * member kind of its width (short: unsigned short, long: unsigned long, long long: unsigned long
 * long), its bits unchanged. get_wchar_array_java is get_wchar_array. */
#define DDS_DYNAMIC_DATA2_JAVA_ACCESSORS(NAME, TYPE) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_java(DDS_DynamicData2 *self, const char *member_name, \
                                                                      DDS_DynamicDataMemberId member_id, TYPE value); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_java(const DDS_DynamicData2 *self, TYPE *value, \
                                                                      const char *member_name, \
                                                                      DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_array_java( \
            DDS_DynamicData2 *self, const char *member_name, DDS_DynamicDataMemberId member_id, \
            DDS_UnsignedLong length, const TYPE *values); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_array_java( \
            const DDS_DynamicData2 *self, TYPE *values, DDS_UnsignedLong *length, const char *member_name, \
            DDS_DynamicDataMemberId member_id);
DDS_DYNAMIC_DATA2_JAVA_ACCESSORS(long, DDS_Long)
DDS_DYNAMIC_DATA2_JAVA_ACCESSORS(short, DDS_Short)
DDS_DYNAMIC_DATA2_JAVA_ACCESSORS(longlong, DDS_LongLong)
#undef DDS_DYNAMIC_DATA2_JAVA_ACCESSORS
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_wchar_array_java(const DDS_DynamicData2 *self, DDS_Wchar *values,
                                                                     DDS_UnsignedLong *length, const char *member_name,
                                                                     DDS_DynamicDataMemberId member_id);

/* Sequences and arrays of primitives through the typed sequences: get_K_seq leaves the sequence
 * holding exactly the member's elements (grown as needed; NULL seq: BAD_PARAMETER), set_K_seq
 * writes its elements as set_K_array does. */
#define DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(NAME, SEQ) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_seq(const DDS_DynamicData2 *self, struct SEQ *seq, \
                                                                   const char *member_name, \
                                                                   DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_seq(DDS_DynamicData2 *self, const char *member_name, \
                                                                   DDS_DynamicDataMemberId member_id, \
                                                                   const struct SEQ *value);
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(long, DDS_LongSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(short, DDS_ShortSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(ulong, DDS_UnsignedLongSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(ushort, DDS_UnsignedShortSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(float, DDS_FloatSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(double, DDS_DoubleSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(boolean, DDS_BooleanSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(char, DDS_CharSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(octet, DDS_OctetSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(longlong, DDS_LongLongSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(ulonglong, DDS_UnsignedLongLongSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(longdouble, DDS_LongDoubleSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(wchar, DDS_WcharSeq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(int8, DDS_Int8Seq)
DDS_DYNAMIC_DATA2_SEQ_ACCESSORS(uint8, DDS_UInt8Seq)
#undef DDS_DYNAMIC_DATA2_SEQ_ACCESSORS
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_long_seq_java(const DDS_DynamicData2 *self, struct DDS_LongSeq *seq,
                                                                  const char *member_name,
                                                                  DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_long_seq_java(DDS_DynamicData2 *self, const char *member_name,
                                                                  DDS_DynamicDataMemberId member_id,
                                                                  const struct DDS_LongSeq *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_short_seq_java(const DDS_DynamicData2 *self,
                                                                   struct DDS_ShortSeq *seq, const char *member_name,
                                                                   DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_short_seq_java(DDS_DynamicData2 *self, const char *member_name,
                                                                   DDS_DynamicDataMemberId member_id,
                                                                   const struct DDS_ShortSeq *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_longlong_seq_java(const DDS_DynamicData2 *self,
                                                                      struct DDS_LongLongSeq *seq,
                                                                      const char *member_name,
                                                                      DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_longlong_seq_java(DDS_DynamicData2 *self, const char *member_name,
                                                                      DDS_DynamicDataMemberId member_id,
                                                                      const struct DDS_LongLongSeq *value);

/* The stored text itself (not copied), valid until the member changes; *size (when given) its
 * length with the terminator. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_loan_stringI(const DDS_DynamicData2 *self, const char **value,
                                                             DDS_UnsignedLong *size, const char *member_name,
                                                             DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_loan_wstringI(const DDS_DynamicData2 *self, const DDS_Wchar **value,
                                                              DDS_UnsignedLong *size, const char *member_name,
                                                              DDS_DynamicDataMemberId member_id);
/* The element count of an array member or the length of a sequence member (named: a NULL name is
 * refused); other kinds: ILLEGAL_OPERATION. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_collection_size(const DDS_DynamicData2 *self,
                                                                    DDS_UnsignedLong *size, const char *member_name,
                                                                    DDS_DynamicDataMemberId member_id);
/* The member information of the member the union's discriminator selects (ILLEGAL_OPERATION for a
 * sample that is not a union; ERROR when none is selected). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_discriminator_info(const DDS_DynamicData2 *self,
                                                                       struct DDS_DynamicDataMemberInfo *info);
DDSCDllExport void DDS_DynamicData2_get_info(const DDS_DynamicData2 *self, struct DDS_DynamicDataInfo *info_out);
/* Members have one representation here: count 0, and the information call does nothing (OK). */
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2_get_member_representation_count(const DDS_DynamicData2 *self,
                                                                                const char *member_name,
                                                                                DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_member_representation_info(
        const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info, DDS_UnsignedLong representation_index,
        const char *member_name, DDS_DynamicDataMemberId member_id);
/* Indexes written in member paths count from 1 (TRUE) or 0. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_one_based_indexing(DDS_DynamicData2 *self, DDS_Boolean one_based);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_string_encoding_kind(const DDS_DynamicData2 *self,
                                                                         DDS_Long *kind_out);
/* The caller's type code (TRUE) or the engine's laid-out copy (FALSE); the engine's programs. */
DDSCDllExport const DDS_TypeCode *DDS_DynamicData2_get_typecode_for_test(const DDS_DynamicData2 *self,
                                                                         DDS_Boolean user_type);
DDSCDllExport const struct VOXXCdrInterpreterPrograms *DDS_DynamicData2_get_programs_for_test(
        const DDS_DynamicData2 *self);
/* A native sample holds no member in serialized form: NULL, OK (nothing done) and TRUE. */
DDSCDllExport char *DDS_DynamicData2_loan_serialized_bufferI(DDS_DynamicData2 *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_get_serialized_member(DDS_DynamicData2 *self);
DDSCDllExport DDS_Boolean DDS_DynamicData2_is_native_format(const DDS_DynamicData2 *self);

DDS_EXTERN_C_END

#endif
