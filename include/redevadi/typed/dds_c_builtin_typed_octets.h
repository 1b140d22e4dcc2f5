/* Type supports, typed writers and typed readers of the builtin octets and keyed octets types. */
#ifndef redevadi_typed_dds_c_builtin_typed_octets_h
#define redevadi_typed_dds_c_builtin_typed_octets_h

#include "redevadi/builtin/dds_c_builtin_octets.h"
#include "redevadi/typed/dds_c_builtin_typed.h"

DDS_EXTERN_C_BEGIN

/* ---- Type supports --------------------------------------------------------------------------------- */

/* DDS_OCTETS_TYPE_SUPPORT_DECLARE(TS, SAMPLE): the common type-support family (registration, name,
 * TypeCode, create and delete) plus the sample operations the octets types share: initialize and
 * finalize (the results mapped to DDS_RETCODE_OK / DDS_RETCODE_ERROR), copy, print and the CDR
 * buffer forms. */
#define DDS_OCTETS_TYPE_SUPPORT_DECLARE(TS, SAMPLE)                                                            \
    DDS_TYPE_SUPPORT_DECLARE(TS, SAMPLE)                                                                       \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data(SAMPLE *sample);                                       \
    DDSCDllExport DDS_ReturnCode_t TS##_finalize_data(SAMPLE *sample);                                         \
    DDSCDllExport DDS_ReturnCode_t TS##_copy_data(SAMPLE *dst, const SAMPLE *src);                             \
    DDSCDllExport void TS##_print_data(const SAMPLE *sample);                                                  \
    DDSCDllExport DDS_ReturnCode_t TS##_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,   \
                                                                     const SAMPLE *sample);                    \
    DDSCDllExport DDS_ReturnCode_t TS##_serialize_data_to_cdr_buffer_ex(                                       \
            char *buffer, DDS_UnsignedLong *length, const SAMPLE *sample, DDS_Short representation);           \
    DDSCDllExport DDS_ReturnCode_t TS##_deserialize_data_from_cdr_buffer(SAMPLE *sample, const char *buffer,   \
                                                                         DDS_UnsignedLong length);

DDS_OCTETS_TYPE_SUPPORT_DECLARE(DDS_OctetsTypeSupport, DDS_Octets)
DDS_OCTETS_TYPE_SUPPORT_DECLARE(DDS_KeyedOctetsTypeSupport, DDS_KeyedOctets)
DDS_TYPE_SUPPORT_FORMS_DECLARE(DDS_OctetsTypeSupport, DDS_Octets, DDS_BUILTIN_NO_SIZE_PARAM)
DDS_TYPE_SUPPORT_FORMS_DECLARE(DDS_KeyedOctetsTypeSupport, DDS_KeyedOctets, DDS_BUILTIN_KEY_SIZE_PARAM)
DDSCDllExport DDS_Octets *DDS_OctetsTypeSupport_create_data_w_size(DDS_Long size);
DDSCDllExport DDS_KeyedOctets *DDS_KeyedOctetsTypeSupport_create_data_w_size(DDS_Long key_size, DDS_Long size);
/* Prints a string sample ("NULL" for none). */
DDSCDllExport void DDS_StringTypeSupport_print_data(const char *sample);

/* ---- Typed writers --------------------------------------------------------------------------------- */

DDS_TYPED_WRITER_DECLARE(DDS_OctetsDataWriter, const DDS_Octets *, DDS_Octets *, DDS_Octets)
DDS_TYPED_WRITER_DECLARE(DDS_KeyedOctetsDataWriter, const DDS_KeyedOctets *, DDS_KeyedOctets *, DDS_KeyedOctets)

/* Conveniences: the sample is built around the caller's octets (and key); nothing is copied before
 * the write serializes it. A negative length, or NULL octets with a non-zero length, is refused
 * with DDS_RETCODE_BAD_PARAMETER. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets(DDS_OctetsDataWriter *self,
                                                                const unsigned char *octets, DDS_Long length,
                                                                const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                           const char *key,
                                                                           const unsigned char *octets,
                                                                           DDS_Long length,
                                                                           const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedOctetsDataWriter_register_instance_w_key(
        DDS_KeyedOctetsDataWriter *self, const char *key);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_unregister_instance_w_key(
        DDS_KeyedOctetsDataWriter *self, const char *key, const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_dispose_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                      const char *key,
                                                                      const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedOctetsDataWriter_lookup_instance_w_key(
        DDS_KeyedOctetsDataWriter *self, const char *key);

/* ---- Typed readers --------------------------------------------------------------------------------- */

DDS_TYPED_READER_DECLARE(DDS_OctetsDataReader, DDS_OctetsSeq, DDS_Octets *, DDS_Octets *, const DDS_Octets *)
DDS_TYPED_READER_DECLARE(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq, DDS_KeyedOctets *, DDS_KeyedOctets *,
                         const DDS_KeyedOctets *)
DDSCDllExport DDS_InstanceHandle_t DDS_KeyedOctetsDataReader_lookup_instance_w_key(DDS_KeyedOctetsDataReader *self,
                                                                                  const char *key);

DDS_EXTERN_C_END

#endif
