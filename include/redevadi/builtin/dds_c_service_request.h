/* The service-request type: the sample of the builtin topic "DDSServiceRequest" and its internal
 * twins, on which a participant asks remote participants for a service. Each request names the
 * service (service_id), the entity it belongs to (instance_id) and carries a body only that
 * service decodes. The key is the pair (service_id, instance_id): a service has one instance per
 * GUID, whatever the body. */
#ifndef redevadi_builtin_dds_c_service_request_h
#define redevadi_builtin_dds_c_service_request_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

/* Declares the sample by which one participant asks others for a service, with the functions that
   manage, print, key and encode it. A sample starts in an initialize or create call, is filled or
   decoded, and ends in the matching finalize or destroy call, since its body owns memory. The
   plug-in functions share data handed from step to step: what the participant step returns goes
   into the endpoint step, and endpoint data then goes into the copy, size and key functions. Key
   holders are whole samples, so the key functions use the same struct as the data functions. */
struct DAVETypePlugin;
struct DAVETypePluginDefaultEndpointData;
struct DAVETypePluginEndpointInfo;
struct VOXCdrStream;
struct VOXCdrTypeCode;
struct VOXXCdrInterpreterPrograms;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;
struct DDS_PrintFormatProperty;

/* Service ids. */
#define DDS_UNKNOWN_SERVICE_REQUEST_ID 0
#ifndef DDS_TOPIC_QUERY_SERVICE_REQUEST_ID
/* Guarded because another header may define the same id first; the earlier definition then stays
   in force, so both places must agree on the value. */
#define DDS_TOPIC_QUERY_SERVICE_REQUEST_ID 1
#endif
/* Defined without a guard, so a second definition elsewhere has to be identical or the compiler
   will complain. */
#define DDS_LOCATOR_REACHABILITY_SERVICE_REQUEST_ID 2
#ifndef DDS_INSTANCE_STATE_SERVICE_REQUEST_ID
#define DDS_INSTANCE_STATE_SERVICE_REQUEST_ID 3
#endif
/* Commands and replies have separate ids, so with the same instance_id they are still two
   instances: (4, G) and (5, G). */
#define DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID 4
#define DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID 5

/* Duplicate a sample with the copy function rather than by struct assignment, because the body is
   owned and has to be copied deeply. */
struct DDS_ServiceRequest {
    DDS_Long service_id;         /* key */
    struct DDS_GUID_t instance_id; /* key */
    /* Not part of the key: a request (1, G) with 10 octets followed by (1, G) with none updates
       one instance, while (2, G) is another instance. */
    struct DDS_OctetSeq request_body;
};
typedef struct DDS_ServiceRequest DDS_ServiceRequest;

DDS_EXTERN_C_BEGIN

/* The name the type is registered under: "DDS_ServiceRequest" (its TypeCode is named
 * "DDS::ServiceRequest"). */
extern DDSCDllVariable const char *DDS_ServiceRequestTYPENAME;

DDS_SEQUENCE(DDS_ServiceRequestSeq, DDS_ServiceRequest)

/* Id 0, the zero GUID and an empty body. */
extern DDSCDllVariable const struct DDS_ServiceRequest DDS_SERVICE_REQUEST_DEFAULT;

/* The TypeCode describes the struct's members, so a change to the struct has to be matched there,
   or encoded data and memory layout no longer agree. */
DDSCDllExport DDS_TypeCode *DDS_ServiceRequest_get_typecode(void);
DDSCDllExport struct VOXXCdrSampleAccessInfo *DDS_ServiceRequest_get_sample_access_info(void);
DDSCDllExport struct VOXXCdrTypePlugin *DDS_ServiceRequest_get_type_plugin_info(void);

/* initialize: id 0, zero GUID, an empty owned body (without allocate_memory the body keeps its
 * buffer, length 0). finalize releases the body. copy is deep. FALSE for NULL arguments. */
DDSCDllExport DDS_Boolean DDS_ServiceRequest_initialize(DDS_ServiceRequest *self);
/* Pass allocate_memory FALSE to reset a sample that is already initialized: the kept buffer can be
   reused. Raw memory needs TRUE, as there is no valid body to keep yet. */
DDSCDllExport DDS_Boolean DDS_ServiceRequest_initialize_ex(DDS_ServiceRequest *self, DDS_Boolean allocate_pointers,
                                                           DDS_Boolean allocate_memory);
DDSCDllExport DDS_Boolean DDS_ServiceRequest_initialize_w_params(DDS_ServiceRequest *self,
                                                                 const struct DDS_TypeAllocationParams_t *params);
/* Ends the use of a sample's contents but not of the struct's own storage; a sample from
   create_data goes to destroy_data instead. */
DDSCDllExport void DDS_ServiceRequest_finalize(DDS_ServiceRequest *self);
DDSCDllExport void DDS_ServiceRequest_finalize_ex(DDS_ServiceRequest *self, DDS_Boolean delete_pointers);
DDSCDllExport void DDS_ServiceRequest_finalize_w_params(DDS_ServiceRequest *self,
                                                        const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport DDS_Boolean DDS_ServiceRequest_finalize_w_return(DDS_ServiceRequest *self);
/* The body is not an optional member, so this call does not replace finalize. */
DDSCDllExport void DDS_ServiceRequest_finalize_optional_members(DDS_ServiceRequest *self,
                                                                DDS_Boolean delete_pointers);
/* Being deep, the copy leaves the destination independent: the source can be changed or finalized
   afterwards. The result must be checked, as a failed copy is reported only through it. */
DDSCDllExport DDS_Boolean DDS_ServiceRequest_copy(DDS_ServiceRequest *dst, const DDS_ServiceRequest *src);

/* Plug-in support: samples and key holders (whole samples) on the core heap. */
DDSCDllExport DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_data_w_params(
        const struct DDS_TypeAllocationParams_t *params);
DDSCDllExport DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_data_ex(DDS_Boolean allocate_pointers);
DDSCDllExport DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_data(void);
/* Takes samples made by the create_data functions, which live on the core heap; a sample on the
   stack or inside a sequence must not be passed here. */
DDSCDllExport void DDS_ServiceRequestPluginSupport_destroy_data_w_params(
        DDS_ServiceRequest *sample, const struct DDS_TypeDeallocationParams_t *params);
DDSCDllExport void DDS_ServiceRequestPluginSupport_destroy_data_ex(DDS_ServiceRequest *sample,
                                                                   DDS_Boolean delete_pointers);
DDSCDllExport void DDS_ServiceRequestPluginSupport_destroy_data(DDS_ServiceRequest *sample);
DDSCDllExport DDS_Boolean DDS_ServiceRequestPluginSupport_copy_data(DDS_ServiceRequest *dst,
                                                                    const DDS_ServiceRequest *src);
/* The holder has a body like any other sample although the key does not use it, so it must be
   released with destroy_key and not just freed. */
DDSCDllExport DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_key_ex(DDS_Boolean allocate_pointers);
DDSCDllExport DDS_ServiceRequest *DDS_ServiceRequestPluginSupport_create_key(void);
DDSCDllExport void DDS_ServiceRequestPluginSupport_destroy_key_ex(DDS_ServiceRequest *key,
                                                                  DDS_Boolean delete_pointers);
DDSCDllExport void DDS_ServiceRequestPluginSupport_destroy_key(DDS_ServiceRequest *key);
DDSCDllExport void DDS_ServiceRequestPluginSupport_print_data(const DDS_ServiceRequest *sample, const char *desc,
                                                              DDS_UnsignedLong indent_level);

/* Type plug-in. */
DDSCDllExport struct DAVETypePlugin *DDS_ServiceRequestPlugin_new(void);
/* Counterpart of DDS_ServiceRequestPlugin_new, for the table that call returned. */
DDSCDllExport void DDS_ServiceRequestPlugin_delete(struct DAVETypePlugin *self);
/* Returns the participant data that on_endpoint_attached and on_participant_detached take as their
   argument. */
DDSCDllExport void *DDS_ServiceRequestPlugin_on_participant_attached(void *registration_data,
                                                                     const void *participant_info,
                                                                     DDS_Boolean top_level, void *container_context,
                                                                     struct VOXCdrTypeCode *type_code);
DDSCDllExport void DDS_ServiceRequestPlugin_on_participant_detached(void *participant_data);
/* Runs after the participant step, whose result it needs. Teardown goes in reverse: endpoints are
   detached first, then the participant. */
DDSCDllExport void *DDS_ServiceRequestPlugin_on_endpoint_attached(void *participant_data,
                                                                  const struct DAVETypePluginEndpointInfo *info,
                                                                  DDS_Boolean top_level, void *container_context,
                                                                  void *listener);
DDSCDllExport void DDS_ServiceRequestPlugin_on_endpoint_detached(void *endpoint_data);
/* The step before a sample goes back to its owner: releases its optional members (the type has
 * none, so the sample stays as it is). A NULL sample is ignored. */
DDSCDllExport void DDS_ServiceRequestPlugin_return_sample(struct DAVETypePluginDefaultEndpointData *endpoint_data,
                                                          DDS_ServiceRequest *sample, void *handle);
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_copy_sample(struct DAVETypePluginDefaultEndpointData *endpoint_data,
                                                               DDS_ServiceRequest *dst, const DDS_ServiceRequest *src);
DDSCDllExport DDS_Long DDS_ServiceRequestPlugin_get_key_kind(void);
/* The result depends on current_alignment because CDR pads by position: a 4-octet service_id that
   would start at offset 1 first needs 3 octets of padding. */
DDSCDllExport DDS_UnsignedLong DDS_ServiceRequestPlugin_get_serialized_sample_max_size(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);
DDSCDllExport DDS_UnsignedLong DDS_ServiceRequestPlugin_get_serialized_key_max_size(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment);
/* Service id and GUID take 4 + 16 = 20 octets, more than the 16 of an RTPS key hash. RTPS uses an
   MD5 digest for such keys instead of the key octets themselves. */
DDSCDllExport DDS_UnsignedLong DDS_ServiceRequestPlugin_get_serialized_key_max_size_for_keyhash(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id,
        DDS_UnsignedLong current_alignment);
/* Only service_id and instance_id move; the destination's body stays. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_instance_to_key(void *endpoint_data, DDS_ServiceRequest *dst,
                                                                   const DDS_ServiceRequest *src);
/* The reverse direction of instance_to_key, with the same two members moved. A destination whose
   body must match the source needs the copy function instead. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_key_to_instance(void *endpoint_data, DDS_ServiceRequest *dst,
                                                                   const DDS_ServiceRequest *src);
/* Works from the encoded stream and takes no sample, so the caller needs none to find the
   instance. The flag tells whether the encapsulation header is still to be read from the stream. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_serialized_sample_to_keyhash(void *endpoint_data,
                                                                                struct VOXCdrStream *stream,
                                                                                void *key_hash,
                                                                                DDS_Boolean deserialize_encapsulation,
                                                                                void *endpoint_plugin_qos);
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_deserialize_key(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_ServiceRequest **sample, DDS_Boolean *drop_sample,
        struct VOXCdrStream *stream, DDS_Boolean deserialize_encapsulation, DDS_Boolean deserialize_key,
        void *endpoint_plugin_qos);
DDSCDllExport struct VOXXCdrInterpreterPrograms *DDS_ServiceRequestPlugin_get_programs(void);
/* The encoded sample with its encapsulation header; with a NULL buffer only *length is set. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                           const DDS_ServiceRequest *sample);
/* The size can differ between representations, so the sizing call with a NULL buffer and the
   encoding call after it should name the same one. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_serialize_to_cdr_buffer_ex(
        char *buffer, DDS_UnsignedLong *length, const DDS_ServiceRequest *sample,
        DDS_DataRepresentationId_t representation);
/* Needs no representation argument because the encapsulation header at the start of the buffer
   identifies the encoding. Here length is plain input, unlike the in-out pointer of the serialize
   functions. */
DDSCDllExport DDS_Boolean DDS_ServiceRequestPlugin_deserialize_from_cdr_buffer(DDS_ServiceRequest *sample,
                                                                               const char *buffer,
                                                                               DDS_UnsignedLong length);
/* Reports through a return code, where DDS_RETCODE_OK is 0; testing it like the DDS_Boolean
   results above would turn success into failure. */
DDSCDllExport DDS_ReturnCode_t DDS_ServiceRequestPlugin_data_to_string(const DDS_ServiceRequest *sample, char *str,
                                                                      DDS_UnsignedLong *str_size,
                                                                      const struct DDS_PrintFormatProperty *property);

/* Closes the linkage block opened after the struct; new functions belong above this line so that C
   and C++ callers link to the same names. */
DDS_EXTERN_C_END

#endif
