/* The typed data writer family: the write, dispose, register and unregister operations of a
 * DDS_DataWriter in terms of one data type's samples. A typed writer pointer is the DDS_DataWriter
 * pointer itself; `narrow` checks that the writer's topic carries the type.
 *
 * DDS_TYPED_WRITER_DECLARE(W, DATA, KEYHOLDER) declares the family of writer W whose write
 * operations take `DATA` (a const pointer to a sample, or the text for the string type) and whose
 * key operations take `KEYHOLDER`. */
#ifndef redevadi_typed_dds_c_typed_writer_h
#define redevadi_typed_dds_c_typed_writer_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/publication/dds_c_data_writer.h"

#define DDS_TYPED_WRITER_DECLARE(W, DATA, KEYHOLDER, SAMPLE)                                                     \
    typedef DDS_DataWriter W;                                                                                  \
    /* NULL (with a log) for a NULL writer or one whose topic has another type. */                             \
    DDSCDllExport W *W##_narrow(DDS_DataWriter *writer);                                                       \
    DDSCDllExport DDS_DataWriter *W##_as_datawriter(W *writer);                                                \
    DDSCDllExport SAMPLE *W##_create_data(W *self);                                                            \
    DDSCDllExport SAMPLE *W##_create_data_w_params(W *self, const struct DDS_TypeAllocationParams_t *params);   \
    DDSCDllExport DDS_Boolean W##_delete_data(W *self, SAMPLE *sample);                                        \
    DDSCDllExport DDS_Boolean W##_delete_data_w_params(W *self, SAMPLE *sample,                                \
                                                       const struct DDS_TypeDeallocationParams_t *params);     \
    /* Loans of writer samples need a shared-memory transfer: always DDS_RETCODE_UNSUPPORTED. */               \
    DDSCDllExport DDS_ReturnCode_t W##_get_loan(W *self, SAMPLE **sample);                                     \
    DDSCDllExport DDS_ReturnCode_t W##_discard_loan(W *self, SAMPLE *sample);                                  \
    DDSCDllExport DDS_InstanceHandle_t W##_register_instance(W *self, DATA instance_data);                     \
    DDSCDllExport DDS_InstanceHandle_t W##_register_instance_w_timestamp(W *self, DATA instance_data,          \
                                                                         const struct DDS_Time_t *source_timestamp); \
    DDSCDllExport DDS_InstanceHandle_t W##_register_instance_w_params(W *self, DATA instance_data,             \
                                                                      struct DDS_WriteParams_t *params);       \
    DDSCDllExport DDS_ReturnCode_t W##_unregister_instance(W *self, DATA instance_data,                        \
                                                           const DDS_InstanceHandle_t *handle);                \
    DDSCDllExport DDS_ReturnCode_t W##_unregister_instance_w_timestamp(                                        \
            W *self, DATA instance_data, const DDS_InstanceHandle_t *handle,                                   \
            const struct DDS_Time_t *source_timestamp);                                                        \
    DDSCDllExport DDS_ReturnCode_t W##_unregister_instance_w_params(W *self, DATA instance_data,               \
                                                                    struct DDS_WriteParams_t *params);         \
    DDSCDllExport DDS_ReturnCode_t W##_write(W *self, DATA instance_data, const DDS_InstanceHandle_t *handle); \
    DDSCDllExport DDS_ReturnCode_t W##_write_w_timestamp(W *self, DATA instance_data,                          \
                                                         const DDS_InstanceHandle_t *handle,                   \
                                                         const struct DDS_Time_t *source_timestamp);           \
    DDSCDllExport DDS_ReturnCode_t W##_write_w_params(W *self, DATA instance_data,                             \
                                                      struct DDS_WriteParams_t *params);                       \
    DDSCDllExport DDS_ReturnCode_t W##_dispose(W *self, DATA instance_data, const DDS_InstanceHandle_t *handle); \
    DDSCDllExport DDS_ReturnCode_t W##_dispose_w_timestamp(W *self, DATA instance_data,                        \
                                                           const DDS_InstanceHandle_t *handle,                 \
                                                           const struct DDS_Time_t *source_timestamp);         \
    DDSCDllExport DDS_ReturnCode_t W##_dispose_w_params(W *self, DATA instance_data,                           \
                                                        struct DDS_WriteParams_t *params);                     \
    DDSCDllExport DDS_ReturnCode_t W##_get_key_value(W *self, KEYHOLDER key_holder,                            \
                                                     const DDS_InstanceHandle_t *handle);                      \
    DDSCDllExport DDS_InstanceHandle_t W##_lookup_instance(W *self, DATA key_holder);

/* DDS_TYPED_WRITER_KEY_FORMS_DECLARE(W): the key-text forms of a writer whose type's key is one
 * string: each passes a sample made of the caller's key (and an empty value) to the operation of
 * the same name without _w_key. get_key_value_w_key writes the instance's key text with its NUL
 * into `key`, which must have room for it. */
#define DDS_TYPED_WRITER_KEY_FORMS_DECLARE(W)                                                                  \
    DDSCDllExport DDS_InstanceHandle_t W##_register_instance_w_key(W *self, const char *key);                 \
    DDSCDllExport DDS_InstanceHandle_t W##_register_instance_w_key_w_timestamp(                               \
            W *self, const char *key, const struct DDS_Time_t *source_timestamp);                              \
    DDSCDllExport DDS_InstanceHandle_t W##_register_instance_w_key_w_params(W *self, const char *key,         \
                                                                            struct DDS_WriteParams_t *params); \
    DDSCDllExport DDS_ReturnCode_t W##_unregister_instance_w_key(W *self, const char *key,                    \
                                                                 const DDS_InstanceHandle_t *handle);          \
    DDSCDllExport DDS_ReturnCode_t W##_unregister_instance_w_key_w_timestamp(                                 \
            W *self, const char *key, const DDS_InstanceHandle_t *handle,                                      \
            const struct DDS_Time_t *source_timestamp);                                                        \
    DDSCDllExport DDS_ReturnCode_t W##_unregister_instance_w_key_w_params(W *self, const char *key,           \
                                                                          struct DDS_WriteParams_t *params);   \
    DDSCDllExport DDS_ReturnCode_t W##_dispose_w_key(W *self, const char *key, const DDS_InstanceHandle_t *handle); \
    DDSCDllExport DDS_ReturnCode_t W##_dispose_w_key_w_timestamp(W *self, const char *key,                    \
                                                                 const DDS_InstanceHandle_t *handle,           \
                                                                 const struct DDS_Time_t *source_timestamp);   \
    DDSCDllExport DDS_ReturnCode_t W##_dispose_w_key_w_params(W *self, const char *key,                       \
                                                              struct DDS_WriteParams_t *params);               \
    DDSCDllExport DDS_ReturnCode_t W##_get_key_value_w_key(W *self, char *key, const DDS_InstanceHandle_t *handle); \
    DDSCDllExport DDS_InstanceHandle_t W##_lookup_instance_w_key(W *self, const char *key);

#endif
