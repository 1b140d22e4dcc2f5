/* Type supports and typed writers of the builtin string and keyed string types. */
#ifndef redevadi_typed_dds_c_builtin_typed_h
#define redevadi_typed_dds_c_builtin_typed_h

#include "redevadi/builtin/dds_c_builtin_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_typed_reader.h"
#include "redevadi/typed/dds_c_typed_writer.h"

DDS_EXTERN_C_BEGIN

/* ---- Type supports --------------------------------------------------------------------------------- */

/* DDS_TYPE_SUPPORT_DECLARE(TS, SAMPLE): registration of the type with a participant (a NULL
 * type_name registers it under its own name), the type's name and sample lifecycle. */
#define DDS_TYPE_SUPPORT_DECLARE(TS, SAMPLE)                                                                   \
    DDSCDllExport DDS_ReturnCode_t TS##_register_type(DDS_DomainParticipant *participant, const char *type_name); \
    DDSCDllExport DDS_ReturnCode_t TS##_unregister_type(DDS_DomainParticipant *participant, const char *type_name); \
    DDSCDllExport const char *TS##_get_type_name(void);                                                        \
    DDSCDllExport DDS_TypeCode *TS##_get_typecode(void);                                                       \
    DDSCDllExport SAMPLE *TS##_create_data(void);                                                              \
    DDSCDllExport SAMPLE *TS##_create_data_w_params(const struct DDS_TypeAllocationParams_t *params);          \
    DDSCDllExport void TS##_delete_data(SAMPLE *sample);                                                       \
    DDSCDllExport void TS##_delete_data_w_params(SAMPLE *sample, const struct DDS_TypeDeallocationParams_t *params);

DDS_TYPE_SUPPORT_DECLARE(DDS_StringTypeSupport, char)
DDS_TYPE_SUPPORT_DECLARE(DDS_KeyedStringTypeSupport, DDS_KeyedString)
/* Copies the text of src into a new string replacing *dst (freed); FALSE for NULL arguments. */
DDSCDllExport DDS_Boolean DDS_StringTypeSupport_copy_data(char **dst, const char *src);
DDSCDllExport DDS_Boolean DDS_KeyedStringTypeSupport_copy_data(DDS_KeyedString *dst, const DDS_KeyedString *src);

/* DDS_TYPE_SUPPORT_FORMS_DECLARE(TS, SAMPLE, SIZE_PARAMS): the forms with explicit allocation
 * flags, parameters and sizes (SIZE_PARAMS: the sized forms' leading size arguments, each
 * followed by a comma). Initialize forms map the sample function's result to DDS_RETCODE_OK or
 * DDS_RETCODE_ERROR; delete and finalize forms return DDS_RETCODE_OK; creations return NULL on
 * failure. data_to_string renders a sample in the print format's layout. */
#define DDS_TYPE_SUPPORT_FORMS_DECLARE(TS, SAMPLE, SIZE_PARAMS)                                                \
    DDSCDllExport void TS##_finalize(void);                                                                    \
    DDSCDllExport SAMPLE *TS##_create_data_ex(DDS_Boolean allocate_pointers);                                  \
    DDSCDllExport SAMPLE *TS##_create_data_w_size_ex(SIZE_PARAMS DDS_Long size, DDS_Boolean allocate_pointers); \
    DDSCDllExport DDS_ReturnCode_t TS##_delete_data_ex(SAMPLE *sample, DDS_Boolean delete_pointers);           \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data_ex(SAMPLE *sample, DDS_Boolean allocate_pointers);     \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data_w_params(SAMPLE *sample,                               \
                                                                 const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data_w_size(SAMPLE *sample, SIZE_PARAMS DDS_Long size);     \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data_w_size_ex(SAMPLE *sample, SIZE_PARAMS DDS_Long size,   \
                                                                  DDS_Boolean allocate_pointers);              \
    DDSCDllExport DDS_ReturnCode_t TS##_finalize_data_ex(SAMPLE *sample, DDS_Boolean delete_pointers);         \
    DDSCDllExport DDS_ReturnCode_t TS##_finalize_data_w_params(SAMPLE *sample,                                 \
                                                               const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport DDS_ReturnCode_t TS##_data_to_string(const SAMPLE *sample, char *str, DDS_UnsignedLong *str_size, \
                                                       const struct DDS_PrintFormatProperty *property);

DDS_TYPE_SUPPORT_FORMS_DECLARE(DDS_StringTypeSupport, char, DDS_BUILTIN_NO_SIZE_PARAM)
DDS_TYPE_SUPPORT_FORMS_DECLARE(DDS_KeyedStringTypeSupport, DDS_KeyedString, DDS_BUILTIN_KEY_SIZE_PARAM)

/* The string type support's sample operations: the caller's string is emptied by initialize and
 * finalize; serialize takes the text, deserialize the address of a heap string (or NULL) that it
 * replaces to fit. */
DDSCDllExport char *DDS_StringTypeSupport_create_data_w_size(DDS_Long size);
DDSCDllExport DDS_ReturnCode_t DDS_StringTypeSupport_initialize_data(char *sample);
DDSCDllExport DDS_ReturnCode_t DDS_StringTypeSupport_finalize_data(char *sample);
DDSCDllExport DDS_ReturnCode_t DDS_StringTypeSupport_serialize_data_to_cdr_buffer(char *buffer,
                                                                                 DDS_UnsignedLong *length,
                                                                                 const char *sample);
DDSCDllExport DDS_ReturnCode_t DDS_StringTypeSupport_deserialize_data_from_cdr_buffer(char **sample,
                                                                                     const char *buffer,
                                                                                     DDS_UnsignedLong length);

/* The keyed string type support's sample operations (as the octets types'). */
DDSCDllExport DDS_KeyedString *DDS_KeyedStringTypeSupport_create_data_w_size(DDS_Long key_size, DDS_Long size);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringTypeSupport_initialize_data(DDS_KeyedString *sample);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringTypeSupport_finalize_data(DDS_KeyedString *sample);
DDSCDllExport void DDS_KeyedStringTypeSupport_print_data(const DDS_KeyedString *sample);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer(
        char *buffer, DDS_UnsignedLong *length, const DDS_KeyedString *sample);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer_ex(
        char *buffer, DDS_UnsignedLong *length, const DDS_KeyedString *sample, DDS_Short representation);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringTypeSupport_deserialize_data_from_cdr_buffer(
        DDS_KeyedString *sample, const char *buffer, DDS_UnsignedLong length);

/* ---- Typed writers --------------------------------------------------------------------------------- */

DDS_TYPED_WRITER_DECLARE(DDS_StringDataWriter, const char *, char *, char)
DDS_TYPED_WRITER_DECLARE(DDS_KeyedStringDataWriter, const DDS_KeyedString *, DDS_KeyedString *, DDS_KeyedString)

/* ---- Typed readers --------------------------------------------------------------------------------- */

/* A string reader reads into a DDS_StringSeq; its next-sample operations replace the caller's
 * heap string (DDS_String_alloc, or NULL) by one that fits the sample. */
DDS_TYPED_READER_DECLARE(DDS_StringDataReader, DDS_StringSeq, char **, char *, const char *)
DDS_TYPED_READER_DECLARE(DDS_KeyedStringDataReader, DDS_KeyedStringSeq, DDS_KeyedString *, DDS_KeyedString *,
                         const DDS_KeyedString *)
DDS_TYPED_READER_FORMS_DECLARE(DDS_StringDataReader, DDS_StringSeq)
DDS_TYPED_READER_FORMS_DECLARE(DDS_KeyedStringDataReader, DDS_KeyedStringSeq)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_KeyedStringDataReader, DDS_KeyedString)
DDS_TYPED_READER_KEY_FORMS_DECLARE(DDS_KeyedStringDataReader)
/* The next sample into the caller's heap string (or NULL) at *received_data, replaced to fit;
 * DDS_RETCODE_ERROR for a NULL received_data. */
DDSCDllExport DDS_ReturnCode_t DDS_StringDataReader_read_or_take_next_sampleI(DDS_StringDataReader *self,
                                                                             char **received_data,
                                                                             struct DDS_SampleInfo *sample_info,
                                                                             DDS_Boolean take);

/* Keyed string conveniences: the sample is built around the caller's texts (nothing is copied);
 * the key-only forms write an empty value. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter *self,
                                                                           const char *key, const char *str,
                                                                           const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_timestamp(
        DDS_KeyedStringDataWriter *self, const char *key, const char *str, const DDS_InstanceHandle_t *handle,
        const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_params(
        DDS_KeyedStringDataWriter *self, const char *key, const char *str, struct DDS_WriteParams_t *params);
DDS_TYPED_WRITER_KEY_FORMS_DECLARE(DDS_KeyedStringDataWriter)

DDS_EXTERN_C_END

#endif
