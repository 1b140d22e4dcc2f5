/* The builtin data types that applications publish without defining a type of their own: a plain
 * string ("DDS::String") and a string with a string key ("DDS::KeyedString").
 *
 * A string sample at the application's side is a NUL-terminated `char *` on the library's heap
 * (DDS_String_alloc / DDS_String_free); the middleware keeps it as a DDS_StringWrapper, a record
 * with the same layout as a variable holding the pointer. A keyed string sample is a
 * DDS_KeyedString: the key (the instance) and the value, both owned strings.
 *
 * The serialized forms are those of an appendable structure with the members in that order
 * (XCDR1, or XCDR2 with a delimiter header), so that other implementations that declare a type of
 * the same name and layout exchange samples with these. */
#ifndef redevadi_builtin_dds_c_builtin_types_h
#define redevadi_builtin_dds_c_builtin_types_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct DAVETypePlugin;

#define DDS_StringTYPENAME "DDS::String"
#define DDS_KeyedStringTYPENAME "DDS::KeyedString"

/* The record in which the middleware holds a string sample. */
typedef struct DDS_StringWrapper {
    char *value;
} DDS_StringWrapper;

typedef struct DDS_KeyedString {
    char *key;
    char *value;
} DDS_KeyedString;

DDS_EXTERN_C_BEGIN

/* Sequences of keyed string samples (what a keyed string reader reads into). */
DDS_SEQUENCE(DDS_KeyedStringSeq, DDS_KeyedString)

/* ---- String samples ------------------------------------------------------------------------------ */

/* The type's process-wide TypeCode (unbounded "value"); NULL when it cannot be made. */
DDSCDllExport DDS_TypeCode *DDS_String_get_typecode(void);
DDSCDllExport DDS_Boolean DDS_StringWrapper_initialize(DDS_StringWrapper *self);
DDSCDllExport void DDS_StringWrapper_finalize(DDS_StringWrapper *self);
/* Copies the source text into the destination's own string (replaced to fit); FALSE with a log
 * for NULL arguments or a NULL source text. */
DDSCDllExport DDS_Boolean DDS_StringWrapper_copy(DDS_StringWrapper *dst, const DDS_StringWrapper *src);

/* Deletes the builtin types' TypeCodes (made again on next use). The participant factory calls it
 * when it is finalized, so that no participant or plug-in can still refer to them; a TypeCode
 * pointer obtained before is invalid afterwards. */
DDSCDllExport void DDS_BuiltinTypes_release_typecodesI(void);

/* ---- Keyed string samples ------------------------------------------------------------------------ */

DDSCDllExport DDS_TypeCode *DDS_KeyedString_get_typecode(void);
/* Both members become empty strings; FALSE with a log on a NULL record or no memory. */
DDSCDllExport DDS_Boolean DDS_KeyedString_initialize(DDS_KeyedString *self);
/* Frees both members (NULL members and a NULL record are fine). */
DDSCDllExport void DDS_KeyedString_finalize(DDS_KeyedString *self);
/* A record on the heap with empty members; NULL on failure. Free with DDS_KeyedString_delete. */
DDSCDllExport DDS_KeyedString *DDS_KeyedString_new(void);
DDSCDllExport void DDS_KeyedString_delete(DDS_KeyedString *self);
/* Deep copy; NULL arguments or NULL source members: FALSE with a log, destination unchanged. */
DDSCDllExport DDS_Boolean DDS_KeyedString_copy(DDS_KeyedString *dst, const DDS_KeyedString *src);

/* ---- Type plug-ins ------------------------------------------------------------------------------- */

/* A plug-in table for registration (DDS_DomainParticipant_register_type copies it); free it with
 * the matching _delete. NULL when the type's TypeCode cannot be made. */
DDSCDllExport struct DAVETypePlugin *DDS_StringPlugin_new(void);
DDSCDllExport void DDS_StringPlugin_delete(struct DAVETypePlugin *self);
DDSCDllExport struct DAVETypePlugin *DDS_KeyedStringPlugin_new(void);
DDSCDllExport void DDS_KeyedStringPlugin_delete(struct DAVETypePlugin *self);

/* Serializes a string sample with its encapsulation header (representation
 * DDS_XCDR_DATA_REPRESENTATION or DDS_XCDR2_DATA_REPRESENTATION, little-endian) into buffer.
 * With a NULL buffer only *length is set to the size needed. FALSE for a NULL text, a buffer
 * shorter than *length on entry or an unknown representation. */
DDSCDllExport DDS_Boolean DDS_StringPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                     const char *sample,
                                                                     DDS_Short representation);
DDSCDllExport DDS_Boolean DDS_StringPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                  const char *sample);
/* Reads a serialized string sample into *sample (a heap string or NULL, replaced to fit); on
 * failure *sample is left as it was. */
DDSCDllExport DDS_Boolean DDS_StringPlugin_deserialize_from_cdr_buffer(char **sample, const char *buffer,
                                                                      DDS_UnsignedLong length);

DDS_EXTERN_C_END

#endif
