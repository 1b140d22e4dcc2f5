/* Type plug-ins of the eleven infrastructure data types: samples on the heap, copies, printing,
 * size bounds, key kind, and serialization into and out of a caller's CDR buffer through the
 * core's interpreter. */
#ifndef redevadi_dds_c_infrastructure_types_plugin_h
#define redevadi_dds_c_infrastructure_types_plugin_h

#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/typecode/dds_c_print_format.h"
#include "dave/type/dave_type_plugin.h"

struct VOXCdrStream;
struct VOXXCdrInterpreterPrograms;

/* Key kinds. */
#define DDS_TYPE_PLUGIN_NO_KEY 0

/* Largest serialized size reported; a bound that overflows is reported as this. */
#define DDS_TYPE_PLUGIN_SERIALIZED_SIZE_MAX 2147482623u

#define DDS_INFRASTRUCTURE_PLUGIN_COMMON(T, R) \
    DDSCDllExport R *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *alloc_params); \
    DDSCDllExport R *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers); \
    DDSCDllExport R *T##PluginSupport_create_data(void); \
    DDSCDllExport void T##PluginSupport_destroy_data_w_params(R *sample, \
            const struct DDS_TypeDeallocationParams_t *dealloc_params); \
    DDSCDllExport void T##PluginSupport_destroy_data_ex(R *sample, DDS_Boolean deallocate_pointers); \
    DDSCDllExport void T##PluginSupport_destroy_data(R *sample); \
    DDSCDllExport DDS_Boolean T##PluginSupport_copy_data(R *dst, const R *src); \
    DDSCDllExport void T##PluginSupport_print_data(const R *sample, const char *desc, DDS_UnsignedLong indent_level); \
    DDSCDllExport DDS_Boolean T##Plugin_copy_sample(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            R *dst, const R *src); \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation, \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment); \
    DDSCDllExport DDS_Long T##Plugin_get_key_kind(void); \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation, \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment); \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment);

#define DDS_INFRASTRUCTURE_PLUGIN_STRUCT(T, R) \
    DDSCDllExport DDS_Boolean T##Plugin_deserialize_key(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            R **sample, DDS_Boolean *drop_sample, struct VOXCdrStream *stream, \
            DDS_Boolean deserialize_encapsulation, DDS_Boolean deserialize_key, void *endpoint_plugin_qos); \
    DDSCDllExport struct VOXXCdrInterpreterPrograms *T##Plugin_get_programs(void); \
    DDSCDllExport DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length, \
            const R *sample, DDS_DataRepresentationId_t representation); \
    DDSCDllExport DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, \
            const R *sample); \
    DDSCDllExport DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(R *sample, const char *buffer, \
            DDS_UnsignedLong length); \
    DDSCDllExport DDS_ReturnCode_t T##Plugin_data_to_string(const R *sample, char *str, DDS_UnsignedLong *str_size, \
            const struct DDS_PrintFormatProperty *property);

DDS_EXTERN_C_BEGIN

DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_GUID_t, struct DDS_GUID_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_GUID_t, struct DDS_GUID_t)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_Property_t, struct DDS_Property_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_Property_t, struct DDS_Property_t)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_DataHolder, struct DDS_DataHolder)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_DataHolder, struct DDS_DataHolder)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_MessageIdentity, struct DDS_MessageIdentity)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_MessageIdentity, struct DDS_MessageIdentity)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_KeyHashValue, DDS_KeyHashValue)
DDS_INFRASTRUCTURE_PLUGIN_COMMON(DDS_RTPSTime_t, struct DDS_RTPSTime_t)
DDS_INFRASTRUCTURE_PLUGIN_STRUCT(DDS_RTPSTime_t, struct DDS_RTPSTime_t)

/* A data-holder sequence serialized as a DDS_DataHolderSeqHelper sample. */
DDSCDllExport DDS_Boolean DDS_DataHolderSeq_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                   const struct DDS_DataHolderSeq *sequence);
DDSCDllExport DDS_Boolean DDS_DataHolderSeq_deserialize_from_cdr_buffer(struct DDS_DataHolderSeq *sequence,
                                                                       const char *buffer, DDS_UnsignedLong length);

DDS_EXTERN_C_END

#endif
