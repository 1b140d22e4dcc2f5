/* The virtual-subscription type: the sample a participant publishes on the topic
 * DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME for each durable subscription it registers. One instance
 * per durable subscription, keyed by the MD5 digest of the subscription's name (octets 4i..4i+3
 * of the digest in word i, most significant first); the sample carries the topic name, the name
 * and the quorum. Deleting a durable subscription disposes its instance. */
#ifndef redevadi_builtin_dds_c_virtual_subscription_h
#define redevadi_builtin_dds_c_virtual_subscription_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

struct DAVETypePlugin;
struct DAVETypePluginDefaultEndpointData;
struct DAVETypePluginEndpointInfo;
struct VOXCdrStream;
struct VOXCdrTypeCode;
struct VOXXCdrInterpreterPrograms;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;
struct DDS_PrintFormatProperty;

#define DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME "DDSVirtualSubscription"

struct DDS_VirtualSubscriptionBuiltinTopicData {
    struct DDS_BuiltinTopicKey_t key;
    char *topic_name; /* owned: DDS_String_alloc / DDS_String_free */
    char *name;       /* owned */
    DDS_Long quorum;
};
typedef struct DDS_VirtualSubscriptionBuiltinTopicData DDS_VirtualSubscriptionBuiltinTopicData;

DDS_EXTERN_C_BEGIN

/* The name the type is registered under: "DDS_VirtualSubscriptionBuiltinTopicData" (its TypeCode
 * is named "DDS::VirtualSubscriptionBuiltinTopicData"). */
extern DDSCDllVariable const char *DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;

DDS_SEQUENCE(DDS_VirtualSubscriptionBuiltinTopicDataSeq, DDS_VirtualSubscriptionBuiltinTopicData)

/* initialize: zero key, empty strings, quorum 0 (with allocate_memory FALSE the strings are left
 * as they are); FALSE for a NULL sample or no memory. finalize frees the strings and sets them
 * NULL (a NULL sample is ignored; a second finalize does nothing). copy is deep; FALSE for NULL
 * arguments or no memory. */
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize(
        DDS_VirtualSubscriptionBuiltinTopicData *self);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(
        DDS_VirtualSubscriptionBuiltinTopicData *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(
        DDS_VirtualSubscriptionBuiltinTopicData *self, const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicData_finalize(DDS_VirtualSubscriptionBuiltinTopicData *self);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicData_finalize_ex(
        DDS_VirtualSubscriptionBuiltinTopicData *self, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(
        DDS_VirtualSubscriptionBuiltinTopicData *self, const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_return(
        DDS_VirtualSubscriptionBuiltinTopicData *self);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicData_finalize_optional_members(
        DDS_VirtualSubscriptionBuiltinTopicData *self, DDS_Boolean delete_pointers);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_copy(
        DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src);

/* Samples and key holders on the core heap; NULL for NULL parameters or no memory. */
DDSCDllExport DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(
        const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_ex(DDS_Boolean allocate_pointers);
DDSCDllExport DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data(
        void);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(
        DDS_VirtualSubscriptionBuiltinTopicData *sample, const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(
        DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(
        DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDSCDllExport DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_key(
        void);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_key(
        DDS_VirtualSubscriptionBuiltinTopicData *key);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_copy_data(
        DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src);
/* Prints the sample under the description at the indentation level. */
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(
        const DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *desc, DDS_UnsignedLong indent_level);

/* The plug-in's key copies: only `key` moves, the other members of the destination stay. */
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_instance_to_key(
        void *endpoint_data, DDS_VirtualSubscriptionBuiltinTopicData *dst,
        const DDS_VirtualSubscriptionBuiltinTopicData *src);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_key_to_instance(
        void *endpoint_data, DDS_VirtualSubscriptionBuiltinTopicData *dst,
        const DDS_VirtualSubscriptionBuiltinTopicData *src);

/* The encoded sample with its encapsulation header (XCDR or XCDR2, little endian). With a NULL
 * buffer only *length is set (the size needed); otherwise *length is the buffer's room on entry
 * and the size written on return. FALSE for NULL arguments, another representation, NULL strings
 * or too little room. */
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer(
        char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
        char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample,
        DDS_Short representation);
/* Decodes an encoded sample (header included) into an initialized sample; FALSE for a buffer that
 * does not hold one. */
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(
        DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *buffer, DDS_UnsignedLong length);

/* A plug-in table for registration (copied by DDS_DomainParticipant_register_type); free it with
 * DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete. */
DDSCDllExport struct DAVETypePlugin *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new(void);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(struct DAVETypePlugin *self);

/* The static TypeCode and the interpreter's records of the type. */
DDSCDllExport DDS_TypeCode *DDS_VirtualSubscriptionBuiltinTopicData_get_typecode(void);
DDSCDllExport struct VOXXCdrSampleAccessInfo *DDS_VirtualSubscriptionBuiltinTopicData_get_sample_access_info(void);
DDSCDllExport struct VOXXCdrTypePlugin *DDS_VirtualSubscriptionBuiltinTopicData_get_type_plugin_info(void);

/* Key holders with the allocation flag; the rest of the keyed plug-in family. */
DDSCDllExport DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_key_ex(DDS_Boolean allocate_pointers);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_key_ex(
        DDS_VirtualSubscriptionBuiltinTopicData *key, DDS_Boolean deallocate_pointers);
DDSCDllExport void *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_on_participant_attached(
        void *registration_data, const void *participant_info, DDS_Boolean top_level, void *container_context,
        struct VOXCdrTypeCode *type_code);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPlugin_on_participant_detached(void *participant_data);
DDSCDllExport void *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_on_endpoint_attached(
        void *participant_data, const struct DAVETypePluginEndpointInfo *info, DDS_Boolean top_level,
        void *container_context, void *listener);
DDSCDllExport void DDS_VirtualSubscriptionBuiltinTopicDataPlugin_on_endpoint_detached(void *endpoint_data);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_copy_sample(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_VirtualSubscriptionBuiltinTopicData *dst,
        const DDS_VirtualSubscriptionBuiltinTopicData *src);
DDSCDllExport DDS_Long DDS_VirtualSubscriptionBuiltinTopicDataPlugin_get_key_kind(void);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialized_sample_to_keyhash(
        void *endpoint_data, struct VOXCdrStream *stream, void *key_hash, DDS_Boolean deserialize_encapsulation,
        void *endpoint_plugin_qos);
DDSCDllExport DDS_UnsignedLong DDS_VirtualSubscriptionBuiltinTopicDataPlugin_get_serialized_sample_max_size(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);
DDSCDllExport DDS_UnsignedLong DDS_VirtualSubscriptionBuiltinTopicDataPlugin_get_serialized_key_max_size(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);
DDSCDllExport DDS_UnsignedLong DDS_VirtualSubscriptionBuiltinTopicDataPlugin_get_serialized_key_max_size_for_keyhash(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id,
        DDS_UnsignedLong current_alignment);
DDSCDllExport DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_key(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_VirtualSubscriptionBuiltinTopicData **sample,
        DDS_Boolean *drop_sample, struct VOXCdrStream *stream, DDS_Boolean deserialize_encapsulation,
        DDS_Boolean deserialize_key, void *endpoint_plugin_qos);
DDSCDllExport struct VOXXCdrInterpreterPrograms *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_get_programs(void);
DDSCDllExport DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataPlugin_data_to_string(
        const DDS_VirtualSubscriptionBuiltinTopicData *sample, char *str, DDS_UnsignedLong *str_size,
        const struct DDS_PrintFormatProperty *property);

DDS_EXTERN_C_END

#endif
