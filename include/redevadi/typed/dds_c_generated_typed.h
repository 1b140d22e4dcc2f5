/* The type-support, typed reader and typed writer declarations of a generated record type: one
 * stamp per type, used by the headers of the builtin channel types. */
#ifndef redevadi_typed_dds_c_generated_typed_h
#define redevadi_typed_dds_c_generated_typed_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/typed/dds_c_typed_reader.h"
#include "redevadi/typed/dds_c_typed_writer.h"

/* Stamps out, for one record type T, its type support, reader and writer under names pasted from
   T: DDS_InstanceStateDataResponse yields DDS_InstanceStateDataResponseTypeSupport_register_type
   and DDS_InstanceStateDataResponseDataReader. T must therefore be a single identifier, and its
   sequence must be a struct named T##Seq. The macro opens no extern "C" block, so the header using
   it has to. A NULL type name is refused here, whereas the builtin string and octets types accept
   one. Declaring the print-format struct at file scope keeps the data_to_string prototypes from
   each introducing a separate, incompatible struct; a pointer needs no full definition. */
struct DDS_PrintFormatProperty;

/* The type-support family of a generated record type T. register_type and unregister_type take the
 * name to use (T's own is get_type_name()): a NULL name is DDS_RETCODE_BAD_PARAMETER, a NULL
 * participant DDS_RETCODE_ERROR. Initialize and
 * copy forms give DDS_RETCODE_ERROR when the record operation fails; delete and finalize forms
 * give DDS_RETCODE_OK. */
#define DDS_TYPED_GENERATED_SUPPORT_DECLARE(T)                                                                  \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_register_type(DDS_DomainParticipant *participant,            \
                                                                const char *type_name);                        \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_unregister_type(DDS_DomainParticipant *participant,          \
                                                                  const char *type_name);                      \
    DDSCDllExport void T##TypeSupport_finalize(void);                                                          \
    DDSCDllExport const char *T##TypeSupport_get_type_name(void);                                              \
    DDSCDllExport DDS_TypeCode *T##TypeSupport_get_typecode(void);                                             \
    DDSCDllExport T *T##TypeSupport_create_data(void);                                                         \
    DDSCDllExport T *T##TypeSupport_create_data_ex(DDS_Boolean allocate_pointers);                             \
    DDSCDllExport T *T##TypeSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params);     \
    DDSCDllExport void T##TypeSupport_delete_data(T *sample);                                                  \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_delete_data_ex(T *sample, DDS_Boolean delete_pointers);      \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_delete_data_w_params(                                        \
            T *sample, const struct DDS_TypeDeallocationParams_t *params);                                     \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_copy_data(T *dst, const T *src);                             \
    DDSCDllExport void T##TypeSupport_print_data(const T *sample);                                             \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_initialize_data(T *sample);                                  \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_initialize_data_ex(T *sample, DDS_Boolean allocate_pointers); \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_initialize_data_w_params(                                    \
            T *sample, const struct DDS_TypeAllocationParams_t *params);                                       \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_finalize_data(T *sample);                                    \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_finalize_data_ex(T *sample, DDS_Boolean delete_pointers);    \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_finalize_data_w_params(                                      \
            T *sample, const struct DDS_TypeDeallocationParams_t *params);                                     \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_serialize_data_to_cdr_buffer(char *buffer,                   \
                                                                               DDS_UnsignedLong *length,       \
                                                                               const T *sample);               \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_serialize_data_to_cdr_buffer_ex(                             \
            char *buffer, DDS_UnsignedLong *length, const T *sample, DDS_DataRepresentationId_t representation); \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_deserialize_data_from_cdr_buffer(T *sample, const char *buffer, \
                                                                                   DDS_UnsignedLong length);   \
    DDSCDllExport DDS_ReturnCode_t T##TypeSupport_data_to_string(const T *sample, char *str,                   \
                                                                 DDS_UnsignedLong *str_size,                   \
                                                                 const struct DDS_PrintFormatProperty *property); \
    DDS_TYPED_READER_DECLARE(T##DataReader, T##Seq, T *, T *, const T *)                                       \
    DDS_TYPED_READER_FORMS_DECLARE(T##DataReader, T##Seq)                                                      \
    DDS_TYPED_READER_CONSISTENCY_DECLARE(T##DataReader, T)                                                     \
    DDS_TYPED_WRITER_DECLARE(T##DataWriter, const T *, T *, T)

#endif
