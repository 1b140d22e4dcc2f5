/* Type supports, typed writers and typed readers of the builtin octets and keyed octets types. */
#ifndef redevadi_typed_dds_c_builtin_typed_octets_h
#define redevadi_typed_dds_c_builtin_typed_octets_h

#include "redevadi/builtin/dds_c_builtin_octets.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/typed/dds_c_builtin_typed.h"

/* Gives the octets and keyed octets types their C interface: type support, writer and reader,
   largely stamped from macros shared with the string types. Registration comes first, because a
   reader's narrow checks that its topic carries the type. The write conveniences take raw octets
   or a sequence, wrap them in a sample and write that, so a caller need not build one. On the
   reading side, samples lent into a sequence stay the reader's until return_loan. Unlike the
   string reader, which replaces a char ** string, the next-sample operations here fill a sample
   struct the caller supplies. */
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
/* Declared by hand, not in the shared macro, because the keyed type takes two sizes where plain
   octets take one. The key size comes first: (16, 256) means 16 for the key and 256 for the
   octets. Both are DDS_Long, so the compiler accepts them swapped without a warning. */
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
/* The key has no length argument and is read as NUL-terminated text, while the octets are counted
   by length and may contain zero bytes: {1, 0, 2} with length 3 is three octets. Since the sample
   points at the caller's memory, key and octets must stay valid and unchanged until the call
   returns. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key(DDS_KeyedOctetsDataWriter *self,
                                                                           const char *key,
                                                                           const unsigned char *octets,
                                                                           DDS_Long length,
                                                                           const DDS_InstanceHandle_t *handle);
/* The caller supplies the source timestamp instead of leaving it to the writer. It follows the
   handle, and the length rules of write_octets apply here too. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_timestamp(
        DDS_OctetsDataWriter *self, const unsigned char *octets, DDS_Long length, const DDS_InstanceHandle_t *handle,
        const struct DDS_Time_t *source_timestamp);
/* Takes no separate handle or timestamp; params stands in their place. It is not const, unlike the
   handle and timestamp of the other forms, so pass a writable struct and do not count on its
   contents being the same afterwards. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_params(DDS_OctetsDataWriter *self,
                                                                         const unsigned char *octets,
                                                                         DDS_Long length,
                                                                         struct DDS_WriteParams_t *params);
/* The arguments keep one order across the keyed forms: key, then octets and length, then handle,
   then timestamp. Keep it when adding a form, so that callers can move between them. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_timestamp(
        DDS_KeyedOctetsDataWriter *self, const char *key, const unsigned char *octets, DDS_Long length,
        const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp);
/* Combines the keyed sample with a writable params struct. Key and octets are const and only
   borrowed for the call, whereas params may be written to. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_params(
        DDS_KeyedOctetsDataWriter *self, const char *key, const unsigned char *octets, DDS_Long length,
        struct DDS_WriteParams_t *params);
/* The octets of a sequence: written in place when it has a contiguous buffer, else through a
 * temporary copy (DDS_RETCODE_OUT_OF_RESOURCES when that cannot be had); the sequence is never
 * changed. A NULL sequence is refused with DDS_RETCODE_BAD_PARAMETER. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq(DDS_OctetsDataWriter *self,
                                                                    const struct DDS_OctetSeq *octets,
                                                                    const DDS_InstanceHandle_t *handle);
/* No length argument is needed, as the sequence carries its own. A sequence without a contiguous
   buffer costs an allocation and a copy on each call, so this form can run out of resources where
   the raw octets form has no such copy to make. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_timestamp(
        DDS_OctetsDataWriter *self, const struct DDS_OctetSeq *octets, const DDS_InstanceHandle_t *handle,
        const struct DDS_Time_t *source_timestamp);
/* The sequence is const but params is not, so one sequence can be reused for several writes while
   params may differ after each. */
DDSCDllExport DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_params(DDS_OctetsDataWriter *self,
                                                                             const struct DDS_OctetSeq *octets,
                                                                             struct DDS_WriteParams_t *params);
/* Only the octets come from the sequence; the key stays a separate NUL-terminated text, borrowed
   until the call returns. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key(
        DDS_KeyedOctetsDataWriter *self, const char *key, const struct DDS_OctetSeq *octets,
        const DDS_InstanceHandle_t *handle);
/* The handle and timestamp keep the order they have in the raw octets form, with the sequence in
   place of the pointer and length. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_timestamp(
        DDS_KeyedOctetsDataWriter *self, const char *key, const struct DDS_OctetSeq *octets,
        const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp);
/* As in the other params forms, there is no handle argument beside params. */
DDSCDllExport DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_params(
        DDS_KeyedOctetsDataWriter *self, const char *key, const struct DDS_OctetSeq *octets,
        struct DDS_WriteParams_t *params);
/* Stamped for the keyed writer alone, since plain octets have no key to pass as text. The keyed
   string writer uses the same macro, so a change to it reaches both types; the matching reader
   forms are stamped at the end of the reader section. */
DDS_TYPED_WRITER_KEY_FORMS_DECLARE(DDS_KeyedOctetsDataWriter)

/* ---- Typed readers --------------------------------------------------------------------------------- */

DDS_TYPED_READER_DECLARE(DDS_OctetsDataReader, DDS_OctetsSeq, DDS_Octets *, DDS_Octets *, const DDS_Octets *)
DDS_TYPED_READER_DECLARE(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq, DDS_KeyedOctets *, DDS_KeyedOctets *,
                         const DDS_KeyedOctets *)
DDS_TYPED_READER_FORMS_DECLARE(DDS_OctetsDataReader, DDS_OctetsSeq)
DDS_TYPED_READER_FORMS_DECLARE(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_OctetsDataReader, DDS_Octets)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_KeyedOctetsDataReader, DDS_KeyedOctets)
DDS_TYPED_READER_KEY_FORMS_DECLARE(DDS_KeyedOctetsDataReader)

DDS_EXTERN_C_END

#endif
