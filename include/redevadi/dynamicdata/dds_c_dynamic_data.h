/* The part of dynamic data that the type plug-ins print through: a sample of a type filled from a
 * CDR buffer and rendered in a print format. */
#ifndef redevadi_dynamicdata_dds_c_dynamic_data_h
#define redevadi_dynamicdata_dds_c_dynamic_data_h

#include <stdio.h>

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_print_format.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"

/* The handle: the type, the CDR form last read (what the printer walks) and, once a value
 * operation needed it, the engine holding the values, which is then what counts: it was loaded
 * from the CDR form, and printing serializes it again. A handle record may live in the caller's
 * storage (a sequence element, say): DDS_DynamicData_initialize_emptyI makes it a handle without
 * type, DDS_DynamicData_copyEx fills it, DDS_DynamicData_finalize ends it. Its fields are the
 * library's own. */
struct DDS_DynamicData {
    const DDS_TypeCode *type;
    char *buffer;
    DDS_UnsignedLong length;
    DDS_DynamicData2 *impl;
    struct DDS_DynamicDataProperty_t property;
};
typedef struct DDS_DynamicData DDS_DynamicData;

DDS_EXTERN_C_BEGIN

/* A sample of the type, or with a NULL type a handle without type (to be bound to a type or to a
 * member of another sample); NULL on failure (a NULL or inconsistent property is logged). The
 * type code must outlive the sample. */
DDSCDllExport DDS_DynamicData *DDS_DynamicData_new(const DDS_TypeCode *type,
                                                   const struct DDS_DynamicDataProperty_t *property);
DDSCDllExport void DDS_DynamicData_delete(DDS_DynamicData *self);
/* A handle record in the caller's storage made a handle without type and without values (the
 * default property); FALSE for NULL. */
DDSCDllExport DDS_Boolean DDS_DynamicData_initialize_emptyI(DDS_DynamicData *self);
/* Ends a handle record in the caller's storage: its engine and CDR form are freed and it is left
 * without type. FALSE for NULL. */
DDSCDllExport DDS_Boolean DDS_DynamicData_finalize(DDS_DynamicData *self);
/* A deep copy of source into self. A self of an equal type keeps its type code; a self without
 * type, or of a type not equal to source's, takes source's type code (which must then outlive it)
 * and property; a source without type
 * leaves self without type; a source in CDR form gives self the sample its bytes encode, in native
 * form. FALSE (logged) when the copy fails. */
DDSCDllExport DDS_Boolean DDS_DynamicData_copyEx(DDS_DynamicData *self, const DDS_DynamicData *source);
/* Fills the sample from a buffer that starts with its encapsulation header; the buffer is checked
 * against the type and copied. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_from_cdr_buffer(DDS_DynamicData *self, const char *buffer,
                                                               DDS_UnsignedLong length);
/* Renders the sample into a caller's string: a text of *text_size bytes that holds the whole text
 * gets it and OK (*text_size unchanged); otherwise *text_size receives the size needed (the
 * terminator included) and the result is OK for a NULL text (a size query), OUT_OF_RESOURCES for a
 * text too short. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format(
        const DDS_DynamicData *self, char *text, DDS_UnsignedLong *text_size, struct DDS_PrintFormat format);

/* The engine that holds the handle's values, made (and loaded from the CDR form read last) the
 * first time it is asked for; NULL when the type cannot be bound. Owned by the handle. */
DDSCDllExport DDS_DynamicData2 *DDS_DynamicData_get_engine(DDS_DynamicData *self);

/* Value operations of the handle: those of the engine (dds_c_dynamic_data2_engine.h) on its
 * engine; a handle whose type cannot be bound answers PRECONDITION_NOT_MET. */
#define DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(NAME, TYPE) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_##NAME(DDS_DynamicData *self, const char *member_name, \
                                                              DDS_DynamicDataMemberId member_id, TYPE value); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_##NAME(DDS_DynamicData *self, TYPE *value, \
                                                              const char *member_name, \
                                                              DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array(DDS_DynamicData *self, const char *member_name, \
                                                                      DDS_DynamicDataMemberId member_id, \
                                                                      DDS_UnsignedLong length, const TYPE *array); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array(DDS_DynamicData *self, TYPE *array, \
                                                                      DDS_UnsignedLong *length, \
                                                                      const char *member_name, \
                                                                      DDS_DynamicDataMemberId member_id);
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(short, DDS_Short)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(long, DDS_Long)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(ushort, DDS_UnsignedShort)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(ulong, DDS_UnsignedLong)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(float, DDS_Float)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(double, DDS_Double)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(boolean, DDS_Boolean)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(char, DDS_Char)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(octet, DDS_Octet)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(longlong, DDS_LongLong)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(ulonglong, DDS_UnsignedLongLong)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(wchar, DDS_Wchar)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(int8, DDS_Int8)
DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE(uint8, DDS_UInt8)
#undef DDS_DYNAMIC_DATA_PUBLIC_PRIMITIVE
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_string(DDS_DynamicData *self, const char *member_name,
                                                          DDS_DynamicDataMemberId member_id, const char *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_string(DDS_DynamicData *self, char **value,
                                                          DDS_UnsignedLong *size, const char *member_name,
                                                          DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_discriminator(DDS_DynamicData *self, DDS_Long value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_discriminator(DDS_DynamicData *self, DDS_Long *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_clear_all_members(DDS_DynamicData *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_clear_optional_member(DDS_DynamicData *self, const char *member_name,
                                                                     DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_Boolean DDS_DynamicData_member_exists(DDS_DynamicData *self, const char *member_name,
                                                        DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_member_info(DDS_DynamicData *self,
                                                               struct DDS_DynamicDataMemberInfo *info,
                                                               const char *member_name,
                                                               DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData_get_member_count(DDS_DynamicData *self);
/* The CDR form (encapsulation header first) in XCDR1 (to_cdr_buffer) or in the representation
 * given, little endian, plain, delimited or parameter list by the type's extensibility; with a NULL
 * buffer *length receives the size. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer(DDS_DynamicData *self, char *buffer,
                                                             DDS_UnsignedLong *length);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_to_cdr_buffer_ex(DDS_DynamicData *self, char *buffer,
                                                                DDS_UnsignedLong *length,
                                                                DDS_DataRepresentationId_t representation);
/* CDR form (DDS_DynamicData2_set_cdr_buffer): the handle's sample becomes the caller's buffer,
 * which must outlive the handle; member access, copy, equality and to_string then refuse it. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_cdr_buffer(DDS_DynamicData *self, const char *buffer,
                                                              DDS_UnsignedLong size);
DDSCDllExport const char *DDS_DynamicData_get_cdr_buffer(DDS_DynamicData *self, DDS_UnsignedLong *size);
DDSCDllExport DDS_Boolean DDS_DynamicData_is_cdr(DDS_DynamicData *self);
/* The CDR form over a copy the handle keeps (freed with it): the bytes are checked to encode a
 * sample of the type first (BAD_PARAMETER, nothing changed, when they do not). What a reader
 * whose type keeps received samples in CDR form hands out. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_hold_cdr_bufferI(DDS_DynamicData *self, const char *buffer,
                                                                DDS_UnsignedLong length);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, DDS_DynamicData *other);
DDSCDllExport DDS_Boolean DDS_DynamicData_equal(DDS_DynamicData *self, DDS_DynamicData *other);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_wstring(DDS_DynamicData *self, const char *member_name,
                                                           DDS_DynamicDataMemberId member_id, const DDS_Wchar *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_wstring(DDS_DynamicData *self, DDS_Wchar **value,
                                                           DDS_UnsignedLong *size, const char *member_name,
                                                           DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_clear_member(DDS_DynamicData *self, const char *member_name,
                                                            DDS_DynamicDataMemberId member_id);
/* The sample as text in the property's format (text, XML or JSON); with a NULL str *str_size
 * receives the size needed (terminator included), with a smaller *str_size OUT_OF_RESOURCES. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_to_string(DDS_DynamicData *self, char *str, DDS_UnsignedLong *str_size,
                                                         const struct DDS_PrintFormatProperty *property);
/* Fills the sample from text of that format; only JSON is read (other kinds: UNSUPPORTED). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_from_string(DDS_DynamicData *self, const char *str,
                                                           DDS_PrintFormatKind format_kind);
/* Fills the sample from a JSON document (DDS_DynamicDataFormatter_from_json_engine). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json(DDS_DynamicData *self, const char *json);

/* The same rendering of a dynamic data engine's sample (text, XML or JSON by the format). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_engine(
        const DDS_DynamicData2 *sample, char *text, DDS_UnsignedLong *text_size, struct DDS_PrintFormat format);
/* Sets the members a JSON document names (what the JSON format prints: structures and unions as
 * objects, the discriminator under "$discriminator", arrays and sequences as arrays, enumerations by
 * name or value, characters as one-character strings; null unsets an optional member). Members the
 * document does not name keep their values. Malformed JSON, a member the type does not have, a value
 * of the wrong JSON kind or outside the member's range: BAD_PARAMETER, and the sample is unchanged. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json_engine(DDS_DynamicData2 *sample, const char *json);

/* The formatter: the sample rendered in a print-format kind (DDS_PRINT_FORMAT_KIND_DEFAULT text,
 * _XML, _JSON) or a caller's format, into a save context, a file or a caller's string; and filled
 * from JSON. indent is the format's initial indentation level. */
struct VOXXMLSaveContext;

/* Settings of the JSON reader: bounded_data_property is the property of the samples it works on;
 * other_data_property is not read. */
struct DDS_DynamicDataJsonParserProperties_t {
    struct DDS_DynamicDataProperty_t bounded_data_property;
    struct DDS_DynamicDataProperty_t other_data_property;
};
typedef struct DDS_DynamicDataJsonParserProperties_t DDS_DynamicDataJsonParserProperties_t;
/* Both records {0, -1, 1024, 1, 1, FALSE}. */
extern DDSCDllVariable const struct DDS_DynamicDataJsonParserProperties_t DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT;

/* Renders into dst with the format (BAD_PARAMETER for a NULL self or dst, or a format that
 * DDS_PrintFormat_is_valid refuses). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_params(const DDS_DynamicData *self,
                                                                       struct VOXXMLSaveContext *dst,
                                                                       const struct DDS_PrintFormat *print_format);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_print_w_format(const DDS_DynamicData *self, FILE *fp,
                                                                       DDS_Long indent,
                                                                       DDS_PrintFormatKind format_kind);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_print(const DDS_DynamicData *self, FILE *fp, DDS_Long indent);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_print_xml(const DDS_DynamicData *self, FILE *fp,
                                                                  DDS_Long indent);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_print_json(const DDS_DynamicData *self, FILE *fp,
                                                                   DDS_Long indent);
/* The string forms, with the size rules of DDS_DynamicDataFormatter_to_string_w_format. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_kind(const DDS_DynamicData *self,
                                                                                char *str, DDS_UnsignedLong *size,
                                                                                DDS_Long indent,
                                                                                DDS_PrintFormatKind format_kind);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string(const DDS_DynamicData *self, char *str,
                                                                  DDS_UnsignedLong *size, DDS_Long indent);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_xml(const DDS_DynamicData *self, char *str,
                                                               DDS_UnsignedLong *size, DDS_Long indent);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_json(const DDS_DynamicData *self, char *str,
                                                                DDS_UnsignedLong *size, DDS_Long indent);
/* Fills the sample from `length` bytes of JSON text (as DDS_DynamicDataFormatter_from_json_engine);
 * properties NULL: the default. A length of 0 gives PRECONDITION_NOT_MET. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json_w_params(
        DDS_DynamicData *self, const char *str, DDS_UnsignedLong length,
        const struct DDS_DynamicDataJsonParserProperties_t *properties);

/* Further operations of the handle: each as the engine operation of the same name
 * (dds_c_dynamic_data2_engine.h) on the handle's engine. */
#define DDS_DYNAMIC_DATA_PUBLIC_SEQ(NAME, SEQ) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_##NAME(DDS_DynamicData *self, struct SEQ *seq, \
                                                              const char *member_name, \
                                                              DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_##NAME(DDS_DynamicData *self, const char *member_name, \
                                                              DDS_DynamicDataMemberId member_id, \
                                                              const struct SEQ *value);
DDS_DYNAMIC_DATA_PUBLIC_SEQ(long_seq, DDS_LongSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(short_seq, DDS_ShortSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(ulong_seq, DDS_UnsignedLongSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(ushort_seq, DDS_UnsignedShortSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(float_seq, DDS_FloatSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(double_seq, DDS_DoubleSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(boolean_seq, DDS_BooleanSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(char_seq, DDS_CharSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(octet_seq, DDS_OctetSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(longlong_seq, DDS_LongLongSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(ulonglong_seq, DDS_UnsignedLongLongSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(longdouble_seq, DDS_LongDoubleSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(wchar_seq, DDS_WcharSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(int8_seq, DDS_Int8Seq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(uint8_seq, DDS_UInt8Seq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(long_seq_java, DDS_LongSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(short_seq_java, DDS_ShortSeq)
DDS_DYNAMIC_DATA_PUBLIC_SEQ(longlong_seq_java, DDS_LongLongSeq)
#undef DDS_DYNAMIC_DATA_PUBLIC_SEQ
#define DDS_DYNAMIC_DATA_PUBLIC_JAVA(NAME, TYPE) \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_java(DDS_DynamicData *self, const char *member_name, \
                                                                     DDS_DynamicDataMemberId member_id, TYPE value); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_java(DDS_DynamicData *self, TYPE *value, \
                                                                     const char *member_name, \
                                                                     DDS_DynamicDataMemberId member_id); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array_java( \
            DDS_DynamicData *self, const char *member_name, DDS_DynamicDataMemberId member_id, \
            DDS_UnsignedLong length, const TYPE *array); \
    DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array_java( \
            DDS_DynamicData *self, TYPE *array, DDS_UnsignedLong *length, const char *member_name, \
            DDS_DynamicDataMemberId member_id);
DDS_DYNAMIC_DATA_PUBLIC_JAVA(long, DDS_Long)
DDS_DYNAMIC_DATA_PUBLIC_JAVA(short, DDS_Short)
DDS_DYNAMIC_DATA_PUBLIC_JAVA(longlong, DDS_LongLong)
#undef DDS_DYNAMIC_DATA_PUBLIC_JAVA
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_wchar_array_java(DDS_DynamicData *self, DDS_Wchar *array,
                                                                    DDS_UnsignedLong *length, const char *member_name,
                                                                    DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_longdouble(DDS_DynamicData *self, DDS_LongDouble *value,
                                                              const char *member_name,
                                                              DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_longdouble(DDS_DynamicData *self, const char *member_name,
                                                              DDS_DynamicDataMemberId member_id, DDS_LongDouble value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_loan_stringI(DDS_DynamicData *self, const char **value,
                                                            DDS_UnsignedLong *size, const char *member_name,
                                                            DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_loan_wstringI(DDS_DynamicData *self, const DDS_Wchar **value,
                                                             DDS_UnsignedLong *size, const char *member_name,
                                                             DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_collection_size(DDS_DynamicData *self, DDS_UnsignedLong *size,
                                                                   const char *member_name,
                                                                   DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_discriminator_info(DDS_DynamicData *self,
                                                                      struct DDS_DynamicDataMemberInfo *info);
DDSCDllExport void DDS_DynamicData_get_info(DDS_DynamicData *self, struct DDS_DynamicDataInfo *info_out);
DDSCDllExport DDS_Boolean DDS_DynamicData_member_exists_in_type(DDS_DynamicData *self, const char *member_name,
                                                                DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_member_info_by_index(DDS_DynamicData *self,
                                                                        struct DDS_DynamicDataMemberInfo *info,
                                                                        DDS_UnsignedLong index);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_member_type(DDS_DynamicData *self, const DDS_TypeCode **type_out,
                                                               const char *member_name,
                                                               DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_is_member_key(DDS_DynamicData *self, DDS_Boolean *is_key_out,
                                                             const char *member_name,
                                                             DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData_get_member_representation_count(DDS_DynamicData *self,
                                                                               const char *member_name,
                                                                               DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_member_representation_info(
        DDS_DynamicData *self, struct DDS_DynamicDataMemberInfo *info, DDS_UnsignedLong representation_index,
        const char *member_name, DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_clear_nonkey_members(DDS_DynamicData *self);
/* The handle's type code (NULL for a handle without type) and its kind. */
DDSCDllExport const DDS_TypeCode *DDS_DynamicData_get_type(const DDS_DynamicData *self);
DDSCDllExport DDS_TCKind DDS_DynamicData_get_type_kind(const DDS_DynamicData *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_one_based_indexing(DDS_DynamicData *self, DDS_Boolean one_based);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_string_encoding_kind(DDS_DynamicData *self, DDS_Long *kind_out);
DDSCDllExport const DDS_TypeCode *DDS_DynamicData_get_typecode_for_test(DDS_DynamicData *self,
                                                                        DDS_Boolean user_type);
DDSCDllExport const struct VOXXCdrInterpreterPrograms *DDS_DynamicData_get_programs_for_test(DDS_DynamicData *self);
DDSCDllExport char *DDS_DynamicData_loan_serialized_bufferI(DDS_DynamicData *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_serialized_member(DDS_DynamicData *self);
DDSCDllExport DDS_Boolean DDS_DynamicData_is_native_format(DDS_DynamicData *self);
/* The size of the sample's encoding in that encapsulation, without the 4-byte header; 0 when it
 * cannot be serialized. */
DDSCDllExport DDS_UnsignedLong DDS_DynamicData_get_serialized_size(DDS_DynamicData *self,
                                                                   DDS_UnsignedShort encapsulation_id);
/* FALSE: samples are never transferred by reference (a NULL self is also logged). */
DDSCDllExport DDS_Boolean DDS_DynamicData_is_zero_copy_supported(const DDS_DynamicData *self);
/* The handle's values become its engine's own (a CDR form read earlier is loaded and dropped). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_make_permanent(DDS_DynamicData *self);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData_get_hashcodeI(const DDS_DynamicData *self);
/* Whether the handle is a view bound to a member of another sample or has one bound to it
 * (DDS_DynamicData_bind_complex_member); FALSE (logged) for a NULL sample. */
DDSCDllExport DDS_Boolean DDS_DynamicData_is_bound(const DDS_DynamicData *self);

/* A handle record in the caller's storage made a sample of the type (NULL: a handle without
 * type) with the property (NULL: the default); its engine is made at once. FALSE (logged) for a
 * NULL self, a type that cannot be bound or a bad property; the handle is then without type.
 * DDS_DynamicData_finalize ends it. initialize_ex is the same. */
DDSCDllExport DDS_Boolean DDS_DynamicData_initialize(DDS_DynamicData *self, const DDS_TypeCode *type,
                                                     const struct DDS_DynamicDataProperty_t *property);
DDSCDllExport DDS_Boolean DDS_DynamicData_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                                        const struct DDS_DynamicDataProperty_t *property);
/* TRUE when the property's buffer settings are acceptable: buffer_initial_size in 0 to 0x40000000,
 * buffer_max_size in 1 to 0x40000000 or DDS_LENGTH_UNLIMITED and not below the initial size,
 * buffer_max_size_increment 0 when the two sizes are equal, else in 0 to 0x10000000. A refusal is
 * logged (warning) under `function`. */
DDSCDllExport DDS_Boolean DDS_DynamicData_verify_propertiesI(const struct DDS_DynamicDataProperty_t *property,
                                                             const char *function);
/* Complex members (structure, value type, union, array, sequence; by name, id or path).
 * bind_complex_member makes `value` (a handle of its own, with or without type; what it held is
 * dropped) a view of self's member: its operations act on self's member in place, and it has the
 * member's type. While bound, self refuses changes of its own (PRECONDITION_NOT_MET); an absent
 * optional member or a sequence element past the length is made when bound and given back when the
 * view is unbound without having been written; a union member that is not selected is selected.
 * unbind_complex_member ends the binding: `value` is then a handle without type. Deleting or
 * finalizing the view unbinds it; deleting or finalizing self while bound is refused (logged): the
 * view stays usable, and self's values go when the view is unbound or deleted. Until it is
 * written, a view of a member that binding made reads as absent (NO_DATA). get_complex_member copies the member into `value`, which takes
 * the member's type (NO_DATA for an absent member); set_complex_member copies `value`, a sample of
 * the member's type, into the member. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_bind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value,
                                                                   const char *member_name,
                                                                   DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_complex_member(DDS_DynamicData *self, DDS_DynamicData *value,
                                                                  const char *member_name,
                                                                  DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_complex_member(DDS_DynamicData *self, const char *member_name,
                                                                  DDS_DynamicDataMemberId member_id,
                                                                  DDS_DynamicData *value);
/* The handle takes the type (the caller's type code, which must outlive it) with its initial
 * values, or (unbind_type) becomes a handle without type; a view or a handle with a bound member
 * refuses both (PRECONDITION_NOT_MET); a type that cannot be bound gives ERROR. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_bind_type(DDS_DynamicData *self, const DDS_TypeCode *type);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_unbind_type(DDS_DynamicData *self);
/* TRUE for every handle. */
DDSCDllExport DDS_Boolean DDS_DynamicData_is_valid(DDS_DynamicData *self);
/* OK (nothing to compact); PRECONDITION_NOT_MET while a member is bound. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_compact(DDS_DynamicData *self);
/* The sample as text into an open file, members indented by `indent` levels (negative:
 * PRECONDITION_NOT_MET). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_print(DDS_DynamicData *self, FILE *fp, DDS_Long indent);
/* An engine object's sample as text into an open file (negative indent: PRECONDITION_NOT_MET), or
 * into a save context in any print format. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_print(const DDS_DynamicData2 *self, FILE *fp, DDS_Long indent);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_printI(const DDS_DynamicData2 *self, struct VOXXMLSaveContext *dst,
                                                       const struct DDS_PrintFormat *format);
/* As the engine operations of the same names (dds_c_dynamic_data2_engine.h). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_buffer(DDS_DynamicData *self, void *storage, DDS_UnsignedLong size);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_estimated_max_buffer_size(DDS_DynamicData *self,
                                                                             DDS_UnsignedLong *size);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_ensure_buffer_size(DDS_DynamicData *self, DDS_UnsignedLong size);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData_get_buffer_size(DDS_DynamicData *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_to_stream(DDS_DynamicData *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_from_stream(DDS_DynamicData *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_to_key_stream(DDS_DynamicData *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_from_key_streamI(DDS_DynamicData *self, void *stream);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_get_longdouble_array(DDS_DynamicData *self, DDS_LongDouble *array,
                                                                    DDS_UnsignedLong *length, const char *member_name,
                                                                    DDS_DynamicDataMemberId member_id);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_set_longdouble_array(DDS_DynamicData *self, const char *member_name,
                                                                    DDS_DynamicDataMemberId member_id,
                                                                    DDS_UnsignedLong length,
                                                                    const DDS_LongDouble *array);

DDS_EXTERN_C_END

#endif
