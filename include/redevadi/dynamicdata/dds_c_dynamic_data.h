/* The part of dynamic data that the type plug-ins print through: a sample of a type filled from a
 * CDR buffer and rendered in a print format. */
#ifndef redevadi_dynamicdata_dds_c_dynamic_data_h
#define redevadi_dynamicdata_dds_c_dynamic_data_h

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

/* A sample of the type; NULL on failure (a NULL type code, a NULL or inconsistent property is
 * logged). The type code must outlive the sample. */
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
/* Renders the sample: with a text of at least its length + 1 bytes, writes it and gives OK; with a
 * NULL text sets *text_size to the length + 1 and gives OK; with a smaller text sets *text_size and
 * gives OUT_OF_RESOURCES. */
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

DDS_EXTERN_C_END

#endif
