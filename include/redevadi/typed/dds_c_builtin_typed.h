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

/* ---- Typed writers --------------------------------------------------------------------------------- */

DDS_TYPED_WRITER_DECLARE(DDS_StringDataWriter, const char *, char *, char)
DDS_TYPED_WRITER_DECLARE(DDS_KeyedStringDataWriter, const DDS_KeyedString *, DDS_KeyedString *, DDS_KeyedString)

/* ---- Typed readers --------------------------------------------------------------------------------- */

/* A string reader reads into a DDS_StringSeq; its next-sample operations replace the caller's
 * heap string (DDS_String_alloc, or NULL) by one that fits the sample. */
DDS_TYPED_READER_DECLARE(DDS_StringDataReader, DDS_StringSeq, char **, char *, const char *)
DDS_TYPED_READER_DECLARE(DDS_KeyedStringDataReader, DDS_KeyedStringSeq, DDS_KeyedString *, DDS_KeyedString *,
                         const DDS_KeyedString *)
/* The instance of that key (DDS_HANDLE_NIL when the reader has none). */
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedStringDataReader_lookup_instance_w_key(DDS_KeyedStringDataReader *self,
                                                                                  const char *key);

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
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedStringDataWriter_register_instance_w_key(DDS_KeyedStringDataWriter *self,
                                                                                    const char *key);
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedStringDataWriter_register_instance_w_key_w_timestamp(
        DDS_KeyedStringDataWriter *self, const char *key, const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_unregister_instance_w_key(
        DDS_KeyedStringDataWriter *self, const char *key, const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_unregister_instance_w_key_w_timestamp(
        DDS_KeyedStringDataWriter *self, const char *key, const DDS_InstanceHandle_t *handle,
        const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_unregister_instance_w_key_w_params(
        DDS_KeyedStringDataWriter *self, const char *key, struct DDS_WriteParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_dispose_w_key(DDS_KeyedStringDataWriter *self,
                                                                      const char *key,
                                                                      const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_dispose_w_key_w_timestamp(
        DDS_KeyedStringDataWriter *self, const char *key, const DDS_InstanceHandle_t *handle,
        const struct DDS_Time_t *source_timestamp);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedStringDataWriter_dispose_w_key_w_params(DDS_KeyedStringDataWriter *self,
                                                                               const char *key,
                                                                               struct DDS_WriteParams_t *params);
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedStringDataWriter_lookup_instance_w_key(DDS_KeyedStringDataWriter *self,
                                                                                  const char *key);

DDS_EXTERN_C_END

#endif
