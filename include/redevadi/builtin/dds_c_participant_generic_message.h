/* The participant generic message: the sample of the builtin stateless and volatile-secure message
 * topics that carries authentication handshakes, credential tokens and crypto tokens between
 * participants, with its class-id alias, TypeCodes, sequence, plug-in support and plug-in. The
 * type is registered as "ParticipantGenericMessage"; its TypeCode is named
 * "DDS::ParticipantGenericMessage". It has no key. */
#ifndef redevadi_dds_c_participant_generic_message_h
#define redevadi_dds_c_participant_generic_message_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

struct DAVETypePlugin;
struct DAVETypePluginDefaultEndpointData;
struct DAVETypePluginEndpointInfo;
struct VOXCdrStream;
struct VOXCdrTypeCode;
struct VOXXCdrInterpreterPrograms;
struct DDS_PrintFormatProperty;

/* The name the type is registered under. */
#define DDS_ParticipantGenericMessageTYPENAME "ParticipantGenericMessage"

/* The message class: an unbounded string the sample owns. */
typedef char *DDS_GenericMessageClassId;

struct DDS_ParticipantGenericMessage {
    struct DDS_MessageIdentity message_identity;
    struct DDS_MessageIdentity related_message_identity;
    struct DDS_GUID_t destination_participant_key;
    struct DDS_GUID_t destination_endpoint_key;
    struct DDS_GUID_t source_endpoint_key;
    DDS_GenericMessageClassId message_class_id;
    struct DDS_DataHolderSeq message_data;
};
typedef struct DDS_ParticipantGenericMessage DDS_ParticipantGenericMessage;

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_ParticipantGenericMessageSeq, DDS_ParticipantGenericMessage)

/* initialize: zero identities and keys, an empty class id ("", not NULL) and an empty message_data
 * (without allocate_memory: a NULL class id stays NULL, another becomes "", and message_data keeps
 * its buffer with length 0). finalize releases the class id and message_data; copy is deep.
 * FALSE for NULL arguments. */
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_ParticipantGenericMessage, struct DDS_ParticipantGenericMessage)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_GenericMessageClassId, DDS_GenericMessageClassId)

/* Plug-in support of both types: samples on the core heap. */
#define DDS_PARTICIPANT_GENERIC_MESSAGE_PLUGIN_SUPPORT(T, R)                                                     \
    DDSCDllExport R *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params);  \
    DDSCDllExport R *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                           \
    DDSCDllExport R *T##PluginSupport_create_data(void);                                                       \
    DDSCDllExport void T##PluginSupport_destroy_data_w_params(R *sample,                                       \
                                                              const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport void T##PluginSupport_destroy_data_ex(R *sample, DDS_Boolean delete_pointers);               \
    DDSCDllExport void T##PluginSupport_destroy_data(R *sample);                                               \
    DDSCDllExport DDS_Boolean T##PluginSupport_copy_data(R *dst, const R *src);                                \
    DDSCDllExport void T##PluginSupport_print_data(const R *sample, const char *desc, DDS_UnsignedLong indent_level); \
    DDSCDllExport DDS_Boolean T##Plugin_copy_sample(struct DAVETypePluginDefaultEndpointData *endpoint_data,    \
                                                    R *dst, const R *src);                                     \
    DDSCDllExport DDS_Long T##Plugin_get_key_kind(void);                                                        \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size(                                   \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,        \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);                           \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(                                      \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,        \
            DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);                           \
    DDSCDllExport DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash(                          \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id,       \
            DDS_UnsignedLong current_alignment);

DDS_PARTICIPANT_GENERIC_MESSAGE_PLUGIN_SUPPORT(DDS_ParticipantGenericMessage, struct DDS_ParticipantGenericMessage)
DDS_PARTICIPANT_GENERIC_MESSAGE_PLUGIN_SUPPORT(DDS_GenericMessageClassId, DDS_GenericMessageClassId)

/* The registrable plug-in of the message type (no key, no TypeCode slot: the participant data
 * takes the TypeCode of DDS_ParticipantGenericMessage_get_typecode). */
DDSCDllExport struct DAVETypePlugin *DDS_ParticipantGenericMessagePlugin_new(void);
DDSCDllExport void DDS_ParticipantGenericMessagePlugin_delete(struct DAVETypePlugin *self);
DDSCDllExport void *DDS_ParticipantGenericMessagePlugin_on_participant_attached(
        void *registration_data, const void *participant_info, DDS_Boolean top_level, void *container_context,
        struct VOXCdrTypeCode *type_code);
DDSCDllExport void DDS_ParticipantGenericMessagePlugin_on_participant_detached(void *participant_data);
DDSCDllExport void *DDS_ParticipantGenericMessagePlugin_on_endpoint_attached(
        void *participant_data, const struct DAVETypePluginEndpointInfo *info, DDS_Boolean top_level,
        void *container_context, void *listener);
DDSCDllExport void DDS_ParticipantGenericMessagePlugin_on_endpoint_detached(void *endpoint_data);
DDSCDllExport void DDS_ParticipantGenericMessagePlugin_return_sample(void *endpoint_data,
                                                                     DDS_ParticipantGenericMessage *sample,
                                                                     void *handle);
DDSCDllExport DDS_Boolean DDS_ParticipantGenericMessagePlugin_deserialize_key(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_ParticipantGenericMessage **sample,
        DDS_Boolean *drop_sample, struct VOXCdrStream *stream, DDS_Boolean deserialize_encapsulation,
        DDS_Boolean deserialize_key, void *endpoint_plugin_qos);
DDSCDllExport struct VOXXCdrInterpreterPrograms *DDS_ParticipantGenericMessagePlugin_get_programs(void);
/* The encoded sample with its encapsulation header; with a NULL buffer only *length is set. */
DDSCDllExport DDS_Boolean DDS_ParticipantGenericMessagePlugin_serialize_to_cdr_buffer(
        char *buffer, DDS_UnsignedLong *length, const DDS_ParticipantGenericMessage *sample);
DDSCDllExport DDS_Boolean DDS_ParticipantGenericMessagePlugin_serialize_to_cdr_buffer_ex(
        char *buffer, DDS_UnsignedLong *length, const DDS_ParticipantGenericMessage *sample,
        DDS_DataRepresentationId_t representation);
DDSCDllExport DDS_Boolean DDS_ParticipantGenericMessagePlugin_deserialize_from_cdr_buffer(
        DDS_ParticipantGenericMessage *sample, const char *buffer, DDS_UnsignedLong length);
DDSCDllExport DDS_ReturnCode_t DDS_ParticipantGenericMessagePlugin_data_to_string(
        const DDS_ParticipantGenericMessage *sample, char *str, DDS_UnsignedLong *str_size,
        const struct DDS_PrintFormatProperty *property);

DDS_EXTERN_C_END

#endif
