/* Transport multicast mapping policy of a participant: per group of topics, a list of multicast
 * addresses from which each data reader's receive address is chosen, by the topic name's MD5
 * digest or by an application function in a shared library. Conventions of the policy family:
 * see dds_c_qos_policy.h.
 *
 * The mapping function, exported by the application's library, has the shape
 *   int32_t function(const char *topic_name, int32_t number_of_addresses)
 * and returns the 0-based index of the address to use. Its library is opened only when a reader's
 * address is chosen through it, and closed again before that returns. */
#ifndef redevadi_dds_c_qos_multicast_mapping_h
#define redevadi_dds_c_qos_multicast_mapping_h

#include "redevadi/qos/dds_c_qos_transport_settings.h"

/* Used only when both strings are set. */
struct DDS_TransportMulticastMappingFunction_t {
    char *dll;            /* name or path of the shared library */
    char *function_name;  /* the function's symbol in it */
};
typedef struct DDS_TransportMulticastMappingFunction_t DDS_TransportMulticastMappingFunction_t;

struct DDS_TransportMulticastMapping_t {
    char *addresses;         /* address list of the transport layer ("239.255.1.1,239.255.1.5-239.255.1.9") */
    char *topic_expression;  /* topic-name expressions separated by commas */
    struct DDS_TransportMulticastMappingFunction_t mapping_function;
};
typedef struct DDS_TransportMulticastMapping_t DDS_TransportMulticastMapping_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t)
DDS_EXTERN_C_END

struct DDS_TransportMulticastMappingQosPolicy {
    struct DDS_TransportMulticastMappingSeq value;  /* tried in order */
};
typedef struct DDS_TransportMulticastMappingQosPolicy DDS_TransportMulticastMappingQosPolicy;

DDS_EXTERN_C_BEGIN

DDSCDllExport void DDS_TransportMulticastMappingFunction_t_initialize(
        struct DDS_TransportMulticastMappingFunction_t *self);
DDSCDllExport void DDS_TransportMulticastMappingFunction_t_finalize(
        struct DDS_TransportMulticastMappingFunction_t *self);
DDSCDllExport struct DDS_TransportMulticastMappingFunction_t *DDS_TransportMulticastMappingFunction_t_copy(
        struct DDS_TransportMulticastMappingFunction_t *self, const struct DDS_TransportMulticastMappingFunction_t *from);
DDSCDllExport DDS_Boolean DDS_TransportMulticastMappingFunction_t_is_equal(
        const struct DDS_TransportMulticastMappingFunction_t *left,
        const struct DDS_TransportMulticastMappingFunction_t *right);

DDSCDllExport DDS_Boolean DDS_TransportMulticastMapping_t_initialize(struct DDS_TransportMulticastMapping_t *self);
DDSCDllExport DDS_Boolean DDS_TransportMulticastMapping_t_finalize(struct DDS_TransportMulticastMapping_t *self);
DDSCDllExport DDS_Boolean DDS_TransportMulticastMapping_t_copy(struct DDS_TransportMulticastMapping_t *self,
                                                               const struct DDS_TransportMulticastMapping_t *from);
DDSCDllExport DDS_Boolean DDS_TransportMulticastMapping_t_is_equal(const struct DDS_TransportMulticastMapping_t *left,
                                                                   const struct DDS_TransportMulticastMapping_t *right);

/* With report, a length difference is logged under `function`. */
DDSCDllExport DDS_Boolean DDS_TransportMulticastMappingSeq_is_equalI(
        const struct DDS_TransportMulticastMappingSeq *left, const struct DDS_TransportMulticastMappingSeq *right,
        DDS_Boolean report, const char *function);

DDSCDllExport void DDS_TransportMulticastMappingQosPolicy_initialize(
        struct DDS_TransportMulticastMappingQosPolicy *self);
DDSCDllExport void DDS_TransportMulticastMappingQosPolicy_finalize(struct DDS_TransportMulticastMappingQosPolicy *self);
DDSCDllExport struct DDS_TransportMulticastMappingQosPolicy *DDS_TransportMulticastMappingQosPolicy_copy(
        struct DDS_TransportMulticastMappingQosPolicy *self, const struct DDS_TransportMulticastMappingQosPolicy *from);
DDSCDllExport DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_equalI(
        const struct DDS_TransportMulticastMappingQosPolicy *left,
        const struct DDS_TransportMulticastMappingQosPolicy *right, DDS_Boolean report);
DDSCDllExport DDS_Boolean DDS_TransportMulticastMappingQosPolicy_equals(
        const struct DDS_TransportMulticastMappingQosPolicy *left,
        const struct DDS_TransportMulticastMappingQosPolicy *right);
/* Every entry has a topic expression and a valid address list; a named mapping function must be
 * loadable: its library is opened, the function looked up and the library closed again. */
DDSCDllExport DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_consistentI(
        const struct DDS_TransportMulticastMappingQosPolicy *self);
/* Element "multicast_mapping", the whole list once it differs from the base. */
DDSCDllExport void DDS_TransportMulticastMappingQosPolicy_save(
        const struct DDS_TransportMulticastMappingQosPolicy *self,
        const struct DDS_TransportMulticastMappingQosPolicy *base, struct VOXXMLSaveContext *context);
/* Chooses the multicast address of a reader of `topic_name` from the first entry whose topic
 * expression matches it, and stores a new copy of it in settings->receive_address (which the
 * caller has cleared). DDS_RETCODE_ERROR when nothing matches or no address can be chosen. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
        const struct DDS_TransportMulticastMappingQosPolicy *self, const char *topic_name,
        struct DDS_TransportMulticastSettings_t *settings);

DDS_EXTERN_C_END

#endif
