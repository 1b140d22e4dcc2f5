/* Type supports of types known only at run time: a TypeCode registered with participants whose
 * samples are DDS_DynamicData handles, and the type plug-in the core runs for such a type
 * (samples created, copied, serialized and key-hashed through the dynamic data engine). */
#ifndef redevadi_dyntype_dds_c_dynamic_data_type_support_h
#define redevadi_dyntype_dds_c_dynamic_data_type_support_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/common/dds_c_domain_fwd.h"

struct DAVETypePlugin;

/* Serialization settings of a type support. */
struct DDS_DynamicDataTypeSerializationProperty_t {
    DDS_Long first_setting;               /* not read by this library */
    DDS_UnsignedLong max_size_serialized; /* must be above 1 (the default, 0xffffffff, is) */
    DDS_Long initial_cdr_buffer_size;     /* -1: from the type's serialized sizes */
    DDS_Boolean trim_memory;
    DDS_Boolean store_cdr_samples;        /* received samples keep their CDR form */
};

/* Settings of a type support: the memory settings of every sample it makes, and serialization. */
struct DDS_DynamicDataTypeProperty_t {
    struct DDS_DynamicDataProperty_t data;
    struct DDS_DynamicDataTypeSerializationProperty_t serialization;
};
typedef struct DDS_DynamicDataTypeProperty_t DDS_DynamicDataTypeProperty_t;

typedef struct DDS_DynamicData2PluginSupport DDS_DynamicData2PluginSupport;
typedef struct DDS_DynamicDataTypeSupport DDS_DynamicDataTypeSupport;

/* Plug-in tag of the table (slot 32), and the names the plug-in gives its types (slot 42). */
#define DDS_DYNAMIC_DATA_TYPE_PLUGIN_TAG 0x0044594E

DDS_EXTERN_C_BEGIN

/* {DDS_DYNAMIC_DATA_PROPERTY_DEFAULT, {0, 0xffffffff, -1, FALSE, FALSE}} */
extern DDSCDllVariable const struct DDS_DynamicDataTypeProperty_t DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
extern DDSCDllVariable const char *DDS_DYNAMIC_DATA_PLUGIN_TYPE_NAME;  /* "@DynamicData" */
extern DDSCDllVariable const char *DDS_DYNAMIC_DATA2_PLUGIN_TYPE_NAME; /* "@DynamicData2" */

/* ---- Registration data: the type (kept as a private copy), whether it is keyed, its settings -- */

/* NULL when the type code is NULL, cannot be bound by the engine (not a structure, value type or
 * union), or the property is inconsistent. */
DDSCDllExport DDS_DynamicData2PluginSupport *DDS_DynamicData2PluginSupport_new(
        const DDS_TypeCode *type, const struct DDS_DynamicDataTypeProperty_t *property);
DDSCDllExport void DDS_DynamicData2PluginSupport_delete(DDS_DynamicData2PluginSupport *self);
DDSCDllExport const DDS_TypeCode *DDS_DynamicData2PluginSupport_get_data_type(
        const DDS_DynamicData2PluginSupport *self);
DDSCDllExport const char *DDS_DynamicData2PluginSupport_get_type_name(const DDS_DynamicData2PluginSupport *self);
DDSCDllExport DDS_Boolean DDS_DynamicData2PluginSupport_is_keyed(const DDS_DynamicData2PluginSupport *self);
/* A sample of the type with the support's memory settings; NULL on failure. */
DDSCDllExport DDS_DynamicData *DDS_DynamicData2PluginSupport_create_data(const DDS_DynamicData2PluginSupport *self);
DDSCDllExport void DDS_DynamicData2PluginSupport_delete_data(const DDS_DynamicData2PluginSupport *self,
                                                             DDS_DynamicData *sample);

/* ---- The type plug-in table (the registration data must outlive every copy of it) ------------- */

DDSCDllExport struct DAVETypePlugin *DDS_DynamicData2TypePlugin_new(const char *type_name,
                                                                  DDS_DynamicData2PluginSupport *support);
DDSCDllExport void DDS_DynamicData2TypePlugin_delete(struct DAVETypePlugin *plugin);

/* ---- Public type support ---------------------------------------------------------------------- */

/* NULL on a NULL type ("type") or property ("props"), a property whose max_size_serialized is 0
 * or 1, an inconsistent sample property, or a type the engine cannot bind. */
DDSCDllExport DDS_DynamicDataTypeSupport *DDS_DynamicDataTypeSupport_new(
        const DDS_TypeCode *type, const struct DDS_DynamicDataTypeProperty_t *props);
/* The support must outlive every participant it was registered with and every sample it made. */
DDSCDllExport void DDS_DynamicDataTypeSupport_delete(DDS_DynamicDataTypeSupport *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_register_type(DDS_DynamicDataTypeSupport *self,
                                                                        DDS_DomainParticipant *participant,
                                                                        const char *type_name);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_unregister_type(DDS_DynamicDataTypeSupport *self,
                                                                          DDS_DomainParticipant *participant,
                                                                          const char *type_name);
/* The type as given (the support's copy of it); NULL self: NULL. */
DDSCDllExport const DDS_TypeCode *DDS_DynamicDataTypeSupport_get_data_type(const DDS_DynamicDataTypeSupport *self);
/* The type code's own name, whatever name the type was registered under. */
DDSCDllExport const char *DDS_DynamicDataTypeSupport_get_type_name(const DDS_DynamicDataTypeSupport *self);
DDSCDllExport DDS_DynamicData2PluginSupport *DDS_DynamicDataTypeSupport_get_registration_data(
        const DDS_DynamicDataTypeSupport *self);
DDSCDllExport DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data(DDS_DynamicDataTypeSupport *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data(DDS_DynamicDataTypeSupport *self,
                                                                      DDS_DynamicData *a_data);
/* The forms with a flag (not used) of create_data and delete_data. */
DDSCDllExport DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                        DDS_Boolean allocate_pointers);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                         DDS_DynamicData *a_data,
                                                                         DDS_Boolean delete_pointers);
/* A handle record in the caller's storage made a sample of the type with the support's memory
 * settings (ERROR, the record left without type, when that fails); finalize_data ends it and
 * leaves the record to the caller. NULL arguments: BAD_PARAMETER. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data(DDS_DynamicDataTypeSupport *self,
                                                                          DDS_DynamicData *a_data);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                             DDS_DynamicData *a_data,
                                                                             DDS_Boolean allocate_pointers);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data(DDS_DynamicDataTypeSupport *self,
                                                                        DDS_DynamicData *a_data);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                                           DDS_DynamicData *a_data,
                                                                           DDS_Boolean delete_pointers);
/* The type plug-in table of the support's registration data, for layers that register it
 * themselves (NULL support: NULL); free it with DDS_DynamicDataTypePlugin_delete. */
DDSCDllExport struct DAVETypePlugin *DDS_DynamicDataTypePlugin_newI(const char *type_name,
                                                                   DDS_DynamicDataTypeSupport *support);
DDSCDllExport void DDS_DynamicDataTypePlugin_delete(struct DAVETypePlugin *plugin);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataTypeSupport_copy_data(DDS_DynamicDataTypeSupport *self,
                                                                    DDS_DynamicData *dest,
                                                                    const DDS_DynamicData *source);
/* Prints the sample in the default format on standard output. */
DDSCDllExport void DDS_DynamicDataTypeSupport_print_data(DDS_DynamicDataTypeSupport *self,
                                                         const DDS_DynamicData *a_data);

/* ---- Engine-level type support: the same registration and settings, samples that are engine
 * objects (DDS_DynamicData2) rather than handles. Registering it registers the same type plug-in
 * as the public type support (whose samples on the wire and in readers are handles). ---------- */

typedef struct DDS_DynamicData2TypeSupport DDS_DynamicData2TypeSupport;

/* NULL (logged) for a NULL type or property, an inconsistent property or a type the engine cannot
 * hold; initialize gives FALSE in the same cases and finalize ends what it made. */
DDSCDllExport DDS_DynamicData2TypeSupport *DDS_DynamicData2TypeSupport_new(
        const DDS_TypeCode *type, const struct DDS_DynamicDataTypeProperty_t *props);
DDSCDllExport void DDS_DynamicData2TypeSupport_delete(DDS_DynamicData2TypeSupport *self);
DDSCDllExport DDS_Boolean DDS_DynamicData2TypeSupport_initialize(DDS_DynamicData2TypeSupport *self,
                                                                 const DDS_TypeCode *type,
                                                                 const struct DDS_DynamicDataTypeProperty_t *props);
DDSCDllExport void DDS_DynamicData2TypeSupport_finalize(DDS_DynamicData2TypeSupport *self);
DDSCDllExport DDS_DynamicData2PluginSupport *DDS_DynamicData2TypeSupport_get_registration_data(
        const DDS_DynamicData2TypeSupport *self);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2TypeSupport_register_type(DDS_DynamicData2TypeSupport *self,
                                                                         DDS_DomainParticipant *participant,
                                                                         const char *type_name);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2TypeSupport_unregister_type(DDS_DynamicData2TypeSupport *self,
                                                                           DDS_DomainParticipant *participant,
                                                                           const char *type_name);
DDSCDllExport const DDS_TypeCode *DDS_DynamicData2TypeSupport_get_data_type(const DDS_DynamicData2TypeSupport *self);
DDSCDllExport const char *DDS_DynamicData2TypeSupport_get_type_name(const DDS_DynamicData2TypeSupport *self);
/* An engine object of the type with the support's memory settings; NULL self: NULL. */
DDSCDllExport DDS_DynamicData2 *DDS_DynamicData2TypeSupport_create_data(DDS_DynamicData2TypeSupport *self);
DDSCDllExport DDS_DynamicData2 *DDS_DynamicData2TypeSupport_create_data_ex(DDS_DynamicData2TypeSupport *self,
                                                                          DDS_Boolean allocate_pointers);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2TypeSupport_delete_data(DDS_DynamicData2TypeSupport *self,
                                                                       DDS_DynamicData2 *a_data);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2TypeSupport_delete_data_ex(DDS_DynamicData2TypeSupport *self,
                                                                          DDS_DynamicData2 *a_data,
                                                                          DDS_Boolean delete_pointers);
DDSCDllExport void DDS_DynamicData2TypeSupport_print_data(DDS_DynamicData2TypeSupport *self,
                                                          const DDS_DynamicData2 *a_data);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2TypeSupport_copy_data(DDS_DynamicData2TypeSupport *self,
                                                                     DDS_DynamicData2 *dest,
                                                                     const DDS_DynamicData2 *source);

DDS_EXTERN_C_END

#endif
