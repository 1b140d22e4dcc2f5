/* The builtin octets data types: an opaque block of octets ("DDS::Octets") and the same with a
 * string key naming the instance ("DDS::KeyedOctets").
 *
 * A sample owns its `value` (and `key`): `length` octets are in use. Samples that the library
 * makes or fills (create_data, reads, copies) hold exactly what they need; a sample's storage is
 * replaced when a copy or a read brings a different length, so a caller never has to size it.
 *
 * The serialized forms are those of an appendable structure {sequence<octet> value} and
 * {string key (the key); sequence<octet> value} in XCDR1, or XCDR2 with a delimiter header, so
 * that other implementations declaring a type of the same name and layout exchange samples. */
#ifndef redevadi_builtin_dds_c_builtin_octets_h
#define redevadi_builtin_dds_c_builtin_octets_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/builtin/dds_c_builtin_types.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct DAVETypePlugin;
struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData;
struct DDS_PrintFormatProperty;
struct VOXCdrStream;

#define DDS_OctetsTYPENAME "DDS::Octets"
#define DDS_KeyedOctetsTYPENAME "DDS::KeyedOctets"

typedef struct DDS_Octets {
    DDS_Long length;
    unsigned char *value;
} DDS_Octets;

typedef struct DDS_KeyedOctets {
    char *key;
    DDS_Long length;
    unsigned char *value;
} DDS_KeyedOctets;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_OctetsSeq, DDS_Octets)
DDS_SEQUENCE(DDS_KeyedOctetsSeq, DDS_KeyedOctets)
/* Sequences of string wrappers, for applications that keep string samples as records. */
DDS_SEQUENCE(DDS_StringWrapperSeq, DDS_StringWrapper)

/* ---- Octets samples ------------------------------------------------------------------------------ */

/* The type's process-wide TypeCode; NULL when it cannot be made. */
DDSCDllExport DDS_TypeCode *DDS_Octets_get_typecode(void);
/* length 0, value NULL (the flags are accepted for symmetry; nothing is allocated). FALSE with a
 * log for a NULL sample. */
DDSCDllExport DDS_Boolean DDS_Octets_initialize(DDS_Octets *self);
DDSCDllExport DDS_Boolean DDS_Octets_initialize_ex(DDS_Octets *self, DDS_Boolean allocate_pointers,
                                                  DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_Octets_initialize_w_params(DDS_Octets *self, const DDS_TypeAllocationParams_t *params);
/* length 0 and room for `size` octets (value NULL for 0); FALSE with a log for a negative size. */
DDSCDllExport DDS_Boolean DDS_Octets_initialize_w_size(DDS_Octets *self, DDS_Long size);
DDSCDllExport DDS_Boolean DDS_Octets_initialize_w_size_ex(DDS_Octets *self, DDS_Long size,
                                                         DDS_Boolean allocate_pointers);
/* Frees value (a NULL sample is ignored). */
DDSCDllExport void DDS_Octets_finalize(DDS_Octets *self);
DDSCDllExport void DDS_Octets_finalize_ex(DDS_Octets *self, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_Octets_finalize_w_params(DDS_Octets *self, const DDS_TypeDeallocationParams_t *params);
/* Deep copy. FALSE with a log for NULL samples, a negative source length or a NULL source value
 * with a non-zero length; the destination is then unchanged. */
DDSCDllExport DDS_Boolean DDS_Octets_copy(DDS_Octets *dst, const DDS_Octets *src);
DDSCDllExport DDS_Octets *DDS_Octets_new(void);
/* A sample with room for `size` octets (length 0). */
DDSCDllExport DDS_Octets *DDS_Octets_new_w_size(DDS_Long size);
DDSCDllExport void DDS_Octets_delete(DDS_Octets *self);

/* Deletes the octets types' TypeCodes (DDS_BuiltinTypes_release_typecodesI calls it). */
DDSCDllExport void DDS_BuiltinOctets_release_typecodesI(void);

/* ---- Keyed octets samples ------------------------------------------------------------------------ */

DDSCDllExport DDS_TypeCode *DDS_KeyedOctets_get_typecode(void);
/* key NULL, length 0, value NULL. */
DDSCDllExport DDS_Boolean DDS_KeyedOctets_initialize(DDS_KeyedOctets *self);
DDSCDllExport DDS_Boolean DDS_KeyedOctets_initialize_ex(DDS_KeyedOctets *self, DDS_Boolean allocate_pointers,
                                                       DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_KeyedOctets_initialize_w_params(DDS_KeyedOctets *self,
                                                             const DDS_TypeAllocationParams_t *params);
/* An empty key with room for key_size - 1 characters (key_size counts the NUL and must be at
 * least 1) and room for `size` octets. */
DDSCDllExport DDS_Boolean DDS_KeyedOctets_initialize_w_size(DDS_KeyedOctets *self, DDS_Long key_size, DDS_Long size);
DDSCDllExport DDS_Boolean DDS_KeyedOctets_initialize_w_size_ex(DDS_KeyedOctets *self, DDS_Long key_size,
                                                              DDS_Long size, DDS_Boolean allocate_pointers);
DDSCDllExport void DDS_KeyedOctets_finalize(DDS_KeyedOctets *self);
DDSCDllExport void DDS_KeyedOctets_finalize_ex(DDS_KeyedOctets *self, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_KeyedOctets_finalize_w_params(DDS_KeyedOctets *self,
                                                    const DDS_TypeDeallocationParams_t *params);
/* Deep copy; FALSE with a log (destination unchanged) for NULL samples, a NULL source key, a
 * negative source length or a NULL source value with a non-zero length. */
DDSCDllExport DDS_Boolean DDS_KeyedOctets_copy(DDS_KeyedOctets *dst, const DDS_KeyedOctets *src);
/* A sample with an empty key (the key "" is a valid instance). */
DDSCDllExport DDS_KeyedOctets *DDS_KeyedOctets_new(void);
DDSCDllExport DDS_KeyedOctets *DDS_KeyedOctets_new_w_size(DDS_Long key_size, DDS_Long size);
DDSCDllExport void DDS_KeyedOctets_delete(DDS_KeyedOctets *self);

/* ---- Plug-ins ------------------------------------------------------------------------------------ */

/* A plug-in table for registration (copied by DDS_DomainParticipant_register_type); free it with
 * the matching _delete. */
DDSCDllExport struct DAVETypePlugin *DDS_OctetsPlugin_new(void);
DDSCDllExport void DDS_OctetsPlugin_delete(struct DAVETypePlugin *self);
DDSCDllExport struct DAVETypePlugin *DDS_KeyedOctetsPlugin_new(void);
DDSCDllExport void DDS_KeyedOctetsPlugin_delete(struct DAVETypePlugin *self);

/* Prints the sample (its key and its octets as hexadecimal) under the description at the
 * indentation level, whatever the log masks. */
DDSCDllExport void DDS_OctetsPluginSupport_print_data(const DDS_Octets *sample, const char *desc,
                                                      DDS_UnsignedLong indent_level);
DDSCDllExport void DDS_KeyedOctetsPluginSupport_print_data(const DDS_KeyedOctets *sample, const char *desc,
                                                           DDS_UnsignedLong indent_level);
DDSCDllExport void DDS_StringPluginSupport_print_data(const char *sample, const char *desc,
                                                      DDS_UnsignedLong indent_level);

/* Serializes a sample with its encapsulation header (DDS_XCDR_DATA_REPRESENTATION or
 * DDS_XCDR2_DATA_REPRESENTATION, little-endian). With a NULL buffer only *length is set to the size
 * needed. FALSE for a bad sample, a buffer shorter than needed or an unknown representation. */
DDSCDllExport DDS_Boolean DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                     const DDS_Octets *sample,
                                                                     DDS_Short representation);
DDSCDllExport DDS_Boolean DDS_OctetsPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                  const DDS_Octets *sample);
/* Reads a serialized sample into an initialized sample (its storage replaced to fit). */
DDSCDllExport DDS_Boolean DDS_OctetsPlugin_deserialize_from_cdr_buffer(DDS_Octets *sample, const char *buffer,
                                                                      DDS_UnsignedLong length);
DDSCDllExport DDS_Boolean DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                          const DDS_KeyedOctets *sample,
                                                                          DDS_Short representation);
DDSCDllExport DDS_Boolean DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                       const DDS_KeyedOctets *sample);
DDSCDllExport DDS_Boolean DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(DDS_KeyedOctets *sample,
                                                                           const char *buffer,
                                                                           DDS_UnsignedLong length);

DDS_BUILTIN_RECORD_PLUGIN_SUPPORT(DDS_Octets, DDS_BUILTIN_NO_SIZE_PARAM)
DDS_BUILTIN_RECORD_PLUGIN_SUPPORT(DDS_KeyedOctets, DDS_BUILTIN_KEY_SIZE_PARAM)

DDS_BUILTIN_TYPE_PLUGIN_SLOTS(DDS_OctetsPlugin, DDS_Octets)
DDS_BUILTIN_TYPE_PLUGIN_SLOTS(DDS_KeyedOctetsPlugin, DDS_KeyedOctets)
DDS_BUILTIN_TYPE_PLUGIN_KEY_SLOTS(DDS_KeyedOctetsPlugin, DDS_KeyedOctets)

/* Passes over a serialized keyed octets sample (after its four-octet encapsulation header with
 * skip_encapsulation) without reading it into a sample. FALSE when the stream ends early or
 * holds a malformed sample. */
DDSCDllExport DDS_Boolean DDS_KeyedOctetsPlugin_skip(void *endpoint_data, struct VOXCdrStream *stream,
                                                     DDS_Boolean skip_encapsulation, DDS_Boolean skip_sample);

DDS_EXTERN_C_END

#endif
