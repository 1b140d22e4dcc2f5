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
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct DAVETypePlugin;
struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData;
struct DDS_PrintFormatProperty;
struct DAVETypePluginEndpointInfo;
struct VOXCdrStream;
struct VOXCdrTypeCode;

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

/* Plug-in support: samples made and destroyed on the heap, their sizes as the forms above take
 * them (_w_size: storage of that many octets, and key characters with the NUL). The I forms
 * size the storage by an endpoint's configuration (NULL: unbounded, nothing allocated); the
 * create_dataI / create_keyI forms are pool callbacks (the sample into *out, TRUE when made), and
 * destroy_dataI / destroy_keyI take the address of the sample pointer. A key holder is a sample
 * of which only the key counts. */
#define DDS_BUILTIN_RECORD_PLUGIN_SUPPORT(T, KEY_SIZE_PARAM)                                                       \
    DDSCDllExport DDS_Boolean T##_initialize_exI(                                                                   \
            T *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory,                                    \
            const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config);                               \
    DDSCDllExport DDS_Boolean T##_initializeI(T *self,                                                              \
                                              const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config); \
    DDSCDllExport T *T##PluginSupport_create_data(void);                                                           \
    DDSCDllExport T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                              \
    DDSCDllExport T *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *alloc_params); \
    DDSCDllExport T *T##PluginSupport_create_data_w_size(KEY_SIZE_PARAM DDS_Long size);                          \
    DDSCDllExport T *T##PluginSupport_create_data_w_size_ex(KEY_SIZE_PARAM DDS_Long size,                        \
                                                            DDS_Boolean allocate_pointers);                        \
    DDSCDllExport T *T##PluginSupport_create_data_exI(                                                             \
            DDS_Boolean allocate_pointers, const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config); \
    DDSCDllExport DDS_Boolean T##PluginSupport_create_dataI(void **out, void *config);                             \
    DDSCDllExport void T##PluginSupport_destroy_data(T *sample);                                                   \
    DDSCDllExport void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean deallocate_pointers);             \
    DDSCDllExport void T##PluginSupport_destroy_data_w_params(T *sample,                                           \
                                                              const struct DDS_TypeDeallocationParams_t *params);   \
    DDSCDllExport void T##PluginSupport_destroy_data_exI(T *sample, DDS_Boolean deallocate_pointers);            \
    DDSCDllExport void T##PluginSupport_destroy_dataI(void **sample);                                              \
    DDSCDllExport DDS_Boolean T##PluginSupport_copy_data(T *dst, const T *src);                                   \
    DDSCDllExport T *T##PluginSupport_create_key(void);                                                            \
    DDSCDllExport T *T##PluginSupport_create_key_ex(DDS_Boolean allocate_pointers);                               \
    DDSCDllExport T *T##PluginSupport_create_key_exI(                                                              \
            DDS_Boolean allocate_pointers, const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config); \
    DDSCDllExport DDS_Boolean T##PluginSupport_create_keyI(void **out, void *config);                              \
    DDSCDllExport void T##PluginSupport_destroy_key(T *key);                                                       \
    DDSCDllExport void T##PluginSupport_destroy_key_ex(T *key, DDS_Boolean deallocate_pointers);                 \
    DDSCDllExport void T##PluginSupport_destroy_key_exI(T *key, DDS_Boolean deallocate_pointers);                \
    DDSCDllExport void T##PluginSupport_destroy_keyI(void **key);                                                  \
    /* The sample as text (the print format's layout); DDS_RETCODE_BAD_PARAMETER for a NULL                        \
     * sample, size or property, DDS_RETCODE_OUT_OF_RESOURCES when str is too short (str_size set                    \
     * to the size needed), DDS_RETCODE_ERROR when the sample cannot be serialized. */                              \
    DDSCDllExport DDS_ReturnCode_t T##Plugin_data_to_string(const T *sample, char *str, DDS_UnsignedLong *str_size, \
                                                            const struct DDS_PrintFormatProperty *property);

#define DDS_BUILTIN_NO_SIZE_PARAM
#define DDS_BUILTIN_KEY_SIZE_PARAM DDS_Long key_size,

/* The type plug-in operations of a builtin type P over its sample record T, each with the
 * arguments the core passes to the plug-in table's slot of the same name (flags are int truth
 * values, encapsulation ids the 16-bit standard ids). `endpoint_data` is what
 * P##_on_endpoint_attached returned, `participant_data` what P##_on_participant_attached
 * returned. Sizes are octets from `current_alignment` to the end of the serialized form;
 * 0x7ffffbff means unbounded, 1 follows a logged invalid encapsulation id, 0 a sample that
 * cannot be measured. */
#define DDS_BUILTIN_TYPE_PLUGIN_SLOTS(P, T)                                                                    \
    DDSCDllExport void *P##_on_participant_attached(void *registration_data, const void *participant_info,     \
                                                    int top_level_registration, void *container_plugin_context, \
                                                    struct VOXCdrTypeCode *type_code);                         \
    DDSCDllExport void P##_on_participant_detached(void *participant_data);                                    \
    DDSCDllExport void *P##_on_endpoint_attached(void *participant_data,                                       \
                                                 const struct DAVETypePluginEndpointInfo *endpoint_info,       \
                                                 int top_level_registration, void *container_plugin_context,   \
                                                 void *listener);                                              \
    DDSCDllExport void P##_on_endpoint_detached(void *endpoint_data);                                          \
    /* Deep copy, the destination's storage fitted to the source. */                                         \
    DDSCDllExport int P##_copy(void *endpoint_data, T *dst, const T *src);                                     \
    DDSCDllExport int P##_serialize(void *endpoint_data, const T *sample, struct VOXCdrStream *stream,         \
                                    int serialize_encapsulation, DDS_UnsignedShort encapsulation_id,           \
                                    int serialize_sample, void *endpoint_plugin_qos);                          \
    /* Reads into *sample (its storage replaced to fit). */                                                    \
    DDSCDllExport int P##_deserialize(void *endpoint_data, T **sample, int *drop_sample,                       \
                                      struct VOXCdrStream *stream, int deserialize_encapsulation,              \
                                      int deserialize_sample, void *endpoint_plugin_qos);                      \
    DDSCDllExport DDS_UnsignedLong P##_get_serialized_sample_max_size(                                        \
            void *endpoint_data, int include_encapsulation, DDS_UnsignedShort encapsulation_id,                \
            DDS_UnsignedLong current_alignment);                                                               \
    DDSCDllExport DDS_UnsignedLong P##_get_serialized_sample_min_size(                                        \
            void *endpoint_data, int include_encapsulation, DDS_UnsignedShort encapsulation_id,                \
            DDS_UnsignedLong current_alignment);                                                               \
    DDSCDllExport DDS_UnsignedLong P##_get_serialized_sample_size(                                            \
            void *endpoint_data, int include_encapsulation, DDS_UnsignedShort encapsulation_id,                \
            DDS_UnsignedLong current_alignment, const T *sample);                                              \
    /* 0: no key; 2: a user key. */                                                                            \
    DDSCDllExport int P##_get_key_kind(void);

/* The key operations of a keyed builtin type. A key hash is 16 octets followed by a 32-bit length
 * (set to 16): the key's big-endian serialized form (length word, characters, NUL) when that
 * fits 16 octets and the key is bounded so that it always does, else the form's MD5 digest. */
#define DDS_BUILTIN_TYPE_PLUGIN_KEY_SLOTS(P, T)                                                                \
    DDSCDllExport DDS_UnsignedLong P##_get_serialized_key_max_size(                                           \
            void *endpoint_data, int include_encapsulation, DDS_UnsignedShort encapsulation_id,                \
            DDS_UnsignedLong current_alignment);                                                               \
    DDSCDllExport int P##_serialize_key(void *endpoint_data, const T *sample, struct VOXCdrStream *stream,     \
                                        int serialize_encapsulation, DDS_UnsignedShort encapsulation_id,       \
                                        int serialize_key, void *endpoint_plugin_qos);                         \
    DDSCDllExport int P##_deserialize_key(void *endpoint_data, T **sample, int *drop_sample,                   \
                                          struct VOXCdrStream *stream, int deserialize_encapsulation,          \
                                          int deserialize_key, void *endpoint_plugin_qos);                     \
    /* Copy the key of `sample` into the holder (and back), the key storage fitted to it. */                  \
    DDSCDllExport int P##_instance_to_key(void *endpoint_data, T *key_holder, const T *sample);               \
    DDSCDllExport int P##_key_to_instance(void *endpoint_data, T *sample, const T *key_holder);               \
    DDSCDllExport int P##_instance_to_keyhash(void *endpoint_data, void *key_hash, const T *sample,           \
                                              DDS_UnsignedShort encapsulation_id);                             \
    /* The key hash of the serialized sample in `stream` (its header read first when asked); only the       \
     * key is read. */                                                                                         \
    DDSCDllExport int P##_serialized_sample_to_keyhash(void *endpoint_data, struct VOXCdrStream *stream,      \
                                                       void *key_hash, int deserialize_encapsulation,          \
                                                       void *endpoint_plugin_qos);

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
/* Both members become NULL (as DDS_KeyedString_initialize_ex); FALSE with a log on a NULL record. */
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

/* ---- String samples and plug-in support ---------------------------------------------------------- */

/* A string sample is the caller's own storage: initialize and finalize only empty it (the
 * flags are accepted and not needed); FALSE with a log for a NULL string, and for the sized
 * forms a size of 0 or less. */
DDSCDllExport DDS_Boolean DDS_String_initialize(char *self);
DDSCDllExport DDS_Boolean DDS_String_initialize_ex(char *self, DDS_Boolean allocate_pointers,
                                                   DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_String_initialize_w_params(char *self, const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport DDS_Boolean DDS_String_initialize_w_size(char *self, DDS_Long size);
DDSCDllExport DDS_Boolean DDS_String_initialize_w_size_ex(char *self, DDS_Long size, DDS_Boolean allocate_pointers);
/* *self becomes a new empty string with room for the endpoint's alloc_size (NUL included), or
 * NULL when the configuration is NULL or unbounded (storage is then made on demand). */
DDSCDllExport DDS_Boolean DDS_String_initializeI(char **self,
                                                const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config);
DDSCDllExport DDS_Boolean DDS_String_initialize_exI(
        char **self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory,
        const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config);
DDSCDllExport void DDS_String_finalize(char *self);
DDSCDllExport void DDS_String_finalize_ex(char *self, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_String_finalize_w_params(char *self, const struct DDS_TypeDeallocationParams_t *params);
/* Copies the source text with its NUL into the destination's existing storage, which must hold
 * it; FALSE with a log for a NULL argument. */
DDSCDllExport DDS_Boolean DDS_String_copy(char *dst, const char *src);

DDSCDllExport DDS_Boolean DDS_StringWrapper_initialize_ex(DDS_StringWrapper *self, DDS_Boolean allocate_pointers,
                                                          DDS_Boolean allocate_memory);
DDSCDllExport void DDS_StringWrapper_finalize_ex(DDS_StringWrapper *self, DDS_Boolean delete_pointers);

/* Heap strings for the application: empty, with room for 1024 octets or for `size` octets (NUL
 * included; NULL for a size of 0 or less). NULL parameters give NULL. Free with the destroy
 * forms. */
DDSCDllExport char *DDS_StringPluginSupport_create_data(void);
DDSCDllExport char *DDS_StringPluginSupport_create_data_ex(DDS_Boolean allocate_pointers);
DDSCDllExport char *DDS_StringPluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport char *DDS_StringPluginSupport_create_data_w_size(DDS_Long size);
DDSCDllExport char *DDS_StringPluginSupport_create_data_w_size_ex(DDS_Long size, DDS_Boolean allocate_pointers);
DDSCDllExport void DDS_StringPluginSupport_destroy_data(char *sample);
DDSCDllExport void DDS_StringPluginSupport_destroy_data_ex(char *sample, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_StringPluginSupport_destroy_data_w_params(char *sample,
                                                               const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport DDS_Boolean DDS_StringPluginSupport_copy_data(char *dst, const char *src);
/* Pool samples: wrappers whose string is sized by the endpoint configuration (the config is a
 * DAVETypePluginDefaultEndpointBuiltinTypeConfigData); create_dataI stores the wrapper in *out
 * and says whether one was made, destroy_dataI takes the address of the wrapper pointer. */
DDSCDllExport DDS_Boolean DDS_StringPluginSupport_create_dataI(void **out, void *config);
DDSCDllExport DDS_StringWrapper *DDS_StringPluginSupport_create_data_exI(
        DDS_Boolean allocate_pointers, const struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *config);
DDSCDllExport void DDS_StringPluginSupport_destroy_dataI(void **sample);
DDSCDllExport void DDS_StringPluginSupport_destroy_data_exI(DDS_StringWrapper *sample, DDS_Boolean delete_pointers);

DDS_BUILTIN_TYPE_PLUGIN_SLOTS(DDS_StringPlugin, DDS_StringWrapper)
/* The string as text in the print format's layout (see the octets types' data_to_string). */
DDSCDllExport DDS_ReturnCode_t DDS_StringPlugin_data_to_string(const char *sample, char *str,
                                                               DDS_UnsignedLong *str_size,
                                                               const struct DDS_PrintFormatProperty *property);

/* ---- Keyed string samples and plug-in support ---------------------------------------------------- */

/* Both strings NULL (the flags are accepted and not needed). */
DDSCDllExport DDS_Boolean DDS_KeyedString_initialize_ex(DDS_KeyedString *self, DDS_Boolean allocate_pointers,
                                                        DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_KeyedString_initialize_w_params(DDS_KeyedString *self,
                                                              const struct DDS_TypeAllocationParams_t *params);
/* Empty strings with room for key_size and size octets (NUL included); both must be above 0. */
DDSCDllExport DDS_Boolean DDS_KeyedString_initialize_w_size(DDS_KeyedString *self, DDS_Long key_size, DDS_Long size);
DDSCDllExport DDS_Boolean DDS_KeyedString_initialize_w_size_ex(DDS_KeyedString *self, DDS_Long key_size,
                                                               DDS_Long size, DDS_Boolean allocate_pointers);
DDSCDllExport void DDS_KeyedString_finalize_ex(DDS_KeyedString *self, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_KeyedString_finalize_w_params(DDS_KeyedString *self,
                                                     const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport DDS_KeyedString *DDS_KeyedString_new_w_size(DDS_Long key_size, DDS_Long size);

DDS_BUILTIN_RECORD_PLUGIN_SUPPORT(DDS_KeyedString, DDS_BUILTIN_KEY_SIZE_PARAM)
DDSCDllExport void DDS_KeyedStringPluginSupport_print_data(const DDS_KeyedString *sample, const char *desc,
                                                           DDS_UnsignedLong indent_level);

DDS_BUILTIN_TYPE_PLUGIN_SLOTS(DDS_KeyedStringPlugin, DDS_KeyedString)
DDS_BUILTIN_TYPE_PLUGIN_KEY_SLOTS(DDS_KeyedStringPlugin, DDS_KeyedString)
/* Passes over a serialized keyed string sample (after its four-octet encapsulation header with
 * skip_encapsulation) without reading it into a sample. */
DDSCDllExport DDS_Boolean DDS_KeyedStringPlugin_skip(void *endpoint_data, struct VOXCdrStream *stream,
                                                     DDS_Boolean skip_encapsulation, DDS_Boolean skip_sample);
/* As the string type's CDR-buffer operations, over a keyed string record. */
DDSCDllExport DDS_Boolean DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                          const DDS_KeyedString *sample,
                                                                          DDS_Short representation);
DDSCDllExport DDS_Boolean DDS_KeyedStringPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                       const DDS_KeyedString *sample);
DDSCDllExport DDS_Boolean DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(DDS_KeyedString *sample,
                                                                           const char *buffer,
                                                                           DDS_UnsignedLong length);

DDS_EXTERN_C_END

#endif
