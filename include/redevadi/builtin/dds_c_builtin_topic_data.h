/* The builtin discovery topics: the data records that describe a discovered participant, topic,
 * publication (data writer) or subscription (data reader), their sequences, and the names of the
 * builtin topics and types.
 *
 * The type supports, typed readers and the builtin subscriber that delivers these records are in
 * redevadi/typed/dds_c_builtin_topic_typed.h. */
#ifndef redevadi_builtin_dds_c_builtin_topic_data_h
#define redevadi_builtin_dds_c_builtin_topic_data_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/common/dds_c_content_filter_property.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/qos/dds_c_qos_locator_filter.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "redevadi/typecode/dds_c_typeobject.h"

struct DAVEGuid;
struct DAVEParticipantParameter;
struct DAVEEndpointParameter;
struct DAVETopicProperty;

/* ---- Names ----------------------------------------------------------------------------------------- */

#define DDS_PARTICIPANT_TOPIC_NAME_VALUE "DCPSParticipant"
#define DDS_PUBLICATION_TOPIC_NAME_VALUE "DCPSPublication"
#define DDS_SUBSCRIPTION_TOPIC_NAME_VALUE "DCPSSubscription"
#define DDS_TOPIC_TOPIC_NAME_VALUE "DCPSTopic"
#define DDS_ParticipantBuiltinTopicDataTYPENAME "DDS_ParticipantBuiltinTopicData"
#define DDS_PublicationBuiltinTopicDataTYPENAME "DDS_PublicationBuiltinTopicData"
#define DDS_SubscriptionBuiltinTopicDataTYPENAME "DDS_SubscriptionBuiltinTopicData"
#define DDS_TopicBuiltinTopicDataTYPENAME "DDS_TopicBuiltinTopicData"

/* Kinds of builtin topic, the index of DDS_Builtin_get_topic_kindI. */
#define DDS_BUILTIN_TOPIC_KIND_PARTICIPANT 0
#define DDS_BUILTIN_TOPIC_KIND_PUBLICATION 1
#define DDS_BUILTIN_TOPIC_KIND_SUBSCRIPTION 2
#define DDS_BUILTIN_TOPIC_KIND_TOPIC 3

/* Object id (last word of the key) of a participant's own key: entity key 1, kind 0xC1. */
#define DDS_BUILTIN_TOPIC_KEY_OBJECT_ID_PARTICIPANT 0x1C1u

/* Room of the topic and type name buffers of the records (characters, without the terminator). */
#define DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH 255

/* ---- Value records --------------------------------------------------------------------------------- */

struct DDS_ProtocolVersion_t {
    DDS_Octet major;
    DDS_Octet minor;
};
typedef struct DDS_ProtocolVersion_t DDS_ProtocolVersion_t;

struct DDS_VendorId_t {
    DDS_Octet vendorId[2];
};
typedef struct DDS_VendorId_t DDS_VendorId_t;

/* Security information a participant or endpoint announces, copied as it stands. */
struct DDS_TrustProtectionInfo_t {
    DDS_UnsignedLong bitmask;
    DDS_UnsignedLong plugin_bitmask;
};
typedef struct DDS_TrustProtectionInfo_t DDS_TrustProtectionInfo_t;

struct DDS_ParticipantTrustAlgorithmInfo {
    DDS_UnsignedLong value[10];
};
typedef struct DDS_ParticipantTrustAlgorithmInfo DDS_ParticipantTrustAlgorithmInfo;

struct DDS_EndpointTrustAlgorithmInfo {
    DDS_UnsignedLong value[2];
};
typedef struct DDS_EndpointTrustAlgorithmInfo DDS_EndpointTrustAlgorithmInfo;

/* ---- The four records ------------------------------------------------------------------------------ */

struct DDS_ParticipantBuiltinTopicData {
    struct DDS_BuiltinTopicKey_t key;
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_PropertyQosPolicy property;
    struct DDS_ProtocolVersion_t rtps_protocol_version;
    struct DDS_VendorId_t rtps_vendor_id;
    DDS_UnsignedLong dds_builtin_endpoints;
    struct DDS_LocatorSeq metatraffic_unicast_locators;
    struct DDS_LocatorSeq metatraffic_multicast_locators;
    struct DDS_LocatorSeq default_unicast_locators;
    struct DDS_Duration_t lease_duration;
    struct DDS_ProductVersion_t product_version;
    struct DDS_EntityNameQosPolicy participant_name;
    DDS_Long domain_id;
    struct DDS_TransportInfoSeq transport_info;
    struct DDS_Duration_t reachability_lease_duration;
    struct DDS_PartitionQosPolicy partition;
    struct DDS_TrustProtectionInfo_t trust_protection_info;
    struct DDS_ParticipantTrustAlgorithmInfo trust_algorithm_info;
    DDS_Boolean partial_configuration;
    DDS_UnsignedLong vendor_builtin_endpoints;
    struct DDS_ServiceQosPolicy service;
};
typedef struct DDS_ParticipantBuiltinTopicData DDS_ParticipantBuiltinTopicData;

struct DDS_TopicBuiltinTopicData {
    struct DDS_BuiltinTopicKey_t key;
    char *name;
    char *type_name;
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DurabilityServiceQosPolicy durability_service;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_LatencyBudgetQosPolicy latency_budget;
    struct DDS_LivelinessQosPolicy liveliness;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_TransportPriorityQosPolicy transport_priority;
    struct DDS_LifespanQosPolicy lifespan;
    struct DDS_DestinationOrderQosPolicy destination_order;
    struct DDS_HistoryQosPolicy history;
    struct DDS_ResourceLimitsQosPolicy resource_limits;
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_TopicDataQosPolicy topic_data;
    struct DDS_DataRepresentationQosPolicy representation;
};
typedef struct DDS_TopicBuiltinTopicData DDS_TopicBuiltinTopicData;

struct DDS_PublicationBuiltinTopicData {
    struct DDS_BuiltinTopicKey_t key;
    struct DDS_BuiltinTopicKey_t participant_key;
    char *topic_name;
    char *type_name;
    DDS_Long max_sample_serialized_size;
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DurabilityServiceQosPolicy durability_service;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_LatencyBudgetQosPolicy latency_budget;
    struct DDS_LivelinessQosPolicy liveliness;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_LifespanQosPolicy lifespan;
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_OwnershipStrengthQosPolicy ownership_strength;
    struct DDS_DestinationOrderQosPolicy destination_order;
    struct DDS_PresentationQosPolicy presentation;
    struct DDS_PartitionQosPolicy partition;
    struct DDS_TopicDataQosPolicy topic_data;
    struct DDS_GroupDataQosPolicy group_data;
    DDS_TypeObject *type;
    struct DDS_DataRepresentationQosPolicy representation;
    struct DDS_DataTags data_tags;
    DDS_TypeCode *type_code;
    struct DDS_BuiltinTopicKey_t publisher_key;
    struct DDS_PropertyQosPolicy property;
    struct DDS_LocatorSeq unicast_locators;
    struct DDS_GUID_t virtual_guid;
    struct DDS_ServiceQosPolicy service;
    struct DDS_ProtocolVersion_t rtps_protocol_version;
    struct DDS_VendorId_t rtps_vendor_id;
    struct DDS_ProductVersion_t product_version;
    struct DDS_LocatorFilterQosPolicy locator_filter;
    DDS_Boolean disable_positive_acks;
    DDS_Long send_queue_size;
    DDS_Boolean is_incompatible;
    struct DDS_EntityNameQosPolicy publication_name;
    struct DDS_TrustProtectionInfo_t trust_protection_info;
    struct DDS_EndpointTrustAlgorithmInfo trust_algorithm_info;
};
typedef struct DDS_PublicationBuiltinTopicData DDS_PublicationBuiltinTopicData;

struct DDS_SubscriptionBuiltinTopicData {
    struct DDS_BuiltinTopicKey_t key;
    struct DDS_BuiltinTopicKey_t participant_key;
    char *topic_name;
    char *type_name;
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_LatencyBudgetQosPolicy latency_budget;
    struct DDS_LivelinessQosPolicy liveliness;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_DestinationOrderQosPolicy destination_order;
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_TimeBasedFilterQosPolicy time_based_filter;
    struct DDS_PresentationQosPolicy presentation;
    struct DDS_PartitionQosPolicy partition;
    struct DDS_TopicDataQosPolicy topic_data;
    struct DDS_GroupDataQosPolicy group_data;
    struct DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    DDS_TypeObject *type;
    struct DDS_DataRepresentationQosPolicy representation;
    struct DDS_DataTags data_tags;
    DDS_TypeCode *type_code;
    struct DDS_BuiltinTopicKey_t subscriber_key;
    struct DDS_PropertyQosPolicy property;
    struct DDS_LocatorSeq unicast_locators;
    struct DDS_LocatorSeq multicast_locators;
    struct DDS_ContentFilterProperty_t content_filter_property;
    struct DDS_GUID_t virtual_guid;
    struct DDS_ServiceQosPolicy service;
    struct DDS_ProtocolVersion_t rtps_protocol_version;
    struct DDS_VendorId_t rtps_vendor_id;
    struct DDS_ProductVersion_t product_version;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean expects_inline_qos;
    DDS_Long receive_queue_size;
    DDS_Boolean is_incompatible;
    struct DDS_EntityNameQosPolicy subscription_name;
    struct DDS_TrustProtectionInfo_t trust_protection_info;
    struct DDS_EndpointTrustAlgorithmInfo trust_algorithm_info;
};
typedef struct DDS_SubscriptionBuiltinTopicData DDS_SubscriptionBuiltinTopicData;

DDS_EXTERN_C_BEGIN

/* Builtin topic and type names (exported text pointers). */
DDSCDllVariable extern const char *DDS_PARTICIPANT_TOPIC_NAME;
DDSCDllVariable extern const char *DDS_PUBLICATION_TOPIC_NAME;
DDSCDllVariable extern const char *DDS_SUBSCRIPTION_TOPIC_NAME;
DDSCDllVariable extern const char *DDS_TOPIC_TOPIC_NAME;
DDSCDllVariable extern const char *DDS_PARTICIPANT_TYPE_NAME;
DDSCDllVariable extern const char *DDS_PUBLICATION_TYPE_NAME;
DDSCDllVariable extern const char *DDS_SUBSCRIPTION_TYPE_NAME;
DDSCDllVariable extern const char *DDS_TOPIC_TYPE_NAME;

/* ---- Builtin topic key ----------------------------------------------------------------------------- */

/* Equal when the four words are; FALSE (logged) for a NULL argument. */
DDSCDllExport DDS_Boolean DDS_BuiltinTopicKey_equals(const struct DDS_BuiltinTopicKey_t *self,
                                                     const struct DDS_BuiltinTopicKey_t *other);
DDSCDllExport void DDS_BuiltinTopicKey_copy(struct DDS_BuiltinTopicKey_t *dst, const struct DDS_BuiltinTopicKey_t *src);
/* Word i is octets 4i..4i+3 of the GUID, most significant first. */
DDSCDllExport void DDS_BuiltinTopicKey_to_guid(const struct DDS_BuiltinTopicKey_t *self, struct DDS_GUID_t *guid);
DDSCDllExport void DDS_BuiltinTopicKey_from_guid(struct DDS_BuiltinTopicKey_t *self, const struct DDS_GUID_t *guid);
/* The handle of the instance a builtin reader keeps for this key (length 16, valid). */
DDSCDllExport DDS_Boolean DDS_BuiltinTopicKey_to_instance_handle(const struct DDS_BuiltinTopicKey_t *self,
                                                                 DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_Boolean DDS_BuiltinTopicKey_from_instance_handle(struct DDS_BuiltinTopicKey_t *self,
                                                                   const DDS_InstanceHandle_t *handle);
DDSCDllExport struct DDS_BuiltinTopicKey_t *DDS_BuiltinTopicKey_initializeI(struct DDS_BuiltinTopicKey_t *self);
/* The core GUID record holds the same four host-order words. */
DDSCDllExport void DDS_BuiltinTopicKey_from_mig_rtps_guidI(struct DDS_BuiltinTopicKey_t *self,
                                                           const struct DAVEGuid *guid);
DDSCDllExport void DDS_BuiltinTopicKey_to_mig_rtps_guidI(const struct DDS_BuiltinTopicKey_t *self,
                                                         struct DAVEGuid *guid);
DDSCDllExport DDS_Boolean DDS_BuiltinTopicKey_is_participant_keyI(const struct DDS_BuiltinTopicKey_t *self);
DDSCDllExport void DDS_BuiltinTopicKey_set_host_idI(struct DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDSCDllExport void DDS_BuiltinTopicKey_set_app_idI(struct DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDSCDllExport void DDS_BuiltinTopicKey_set_instance_idI(struct DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDSCDllExport void DDS_BuiltinTopicKey_set_object_idI(struct DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value);
DDSCDllExport DDS_UnsignedLong DDS_BuiltinTopicKey_get_object_idI(const struct DDS_BuiltinTopicKey_t *self);
DDSCDllExport void DDS_BuiltinTopicKey_copy_prefixI(struct DDS_BuiltinTopicKey_t *dst,
                                                    const struct DDS_BuiltinTopicKey_t *src);
DDSCDllExport DDS_UnsignedLong DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(const struct DDS_BuiltinTopicKey_t *self);
/* The core's key hash record: the 16 octets (each word most significant first) and length 16;
 * reading it ignores the length. */
struct DAVEInstanceHandle;
DDSCDllExport void DDS_BuiltinTopicKey_from_mig_rtps_keyHashI(struct DDS_BuiltinTopicKey_t *self,
                                                              const struct DAVEInstanceHandle *key_hash);
DDSCDllExport void DDS_BuiltinTopicKey_to_mig_rtps_keyHashI(const struct DDS_BuiltinTopicKey_t *self,
                                                            struct DAVEInstanceHandle *key_hash);

/* Converts the core's 16-bit vendor id (first octet in the high byte). */
DDSCDllExport struct DDS_VendorId_t *DDS_VendorId_tPlugin_copy_from_presentation_qos_policy(struct DDS_VendorId_t *dst,
                                                                                           DDS_UnsignedShort src);

/* ---- Record operations ----------------------------------------------------------------------------- */

/* Each of the four records T has:
 *   T_initialize: every member at its default (sequences empty and owning, topic and type name
 *     buffers of 255 characters for the topic and endpoint records); FALSE for NULL (logged).
 *   T_initialize_ex / T_initialize_w_params: the same (the allocation settings are not used).
 *   T_finalize (and _ex, _w_params): releases what the record owns.
 *   T_copy (dst, src): deep copy; FALSE (logged) when a member cannot be copied.
 *   T_equals: two NULL records are equal, one NULL is not. */
#define DDS_BUILTIN_TOPIC_DATA_DECLARE(T)                                                                    \
    DDSCDllExport DDS_Boolean T##_initialize(struct T *self);                                                \
    DDSCDllExport DDS_Boolean T##_initialize_ex(struct T *self, DDS_Boolean allocate_pointers,               \
                                                DDS_Boolean allocate_memory);                                \
    DDSCDllExport DDS_Boolean T##_initialize_w_params(struct T *self,                                        \
                                                      const struct DDS_TypeAllocationParams_t *params);      \
    DDSCDllExport void T##_finalize(struct T *self);                                                         \
    DDSCDllExport void T##_finalize_ex(struct T *self, DDS_Boolean delete_pointers);                         \
    DDSCDllExport void T##_finalize_w_params(struct T *self, const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport DDS_Boolean T##_copy(struct T *dst, const struct T *src);                                  \
    DDSCDllExport DDS_Boolean T##_equals(const struct T *left, const struct T *right);                       \
    DDSCDllExport struct T *T##PluginSupport_create_data(void);                                              \
    DDSCDllExport void T##PluginSupport_destroy_data(struct T *sample);                                      \
    /* The flags and parameters of these forms are ignored; a key holder is the record's key alone. */       \
    DDSCDllExport struct T *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers);                  \
    DDSCDllExport struct T *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport void T##PluginSupport_destroy_data_ex(struct T *sample, DDS_Boolean delete_pointers);      \
    DDSCDllExport void T##PluginSupport_destroy_data_w_params(struct T *sample,                              \
                                                              const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport struct DDS_BuiltinTopicKey_t *T##PluginSupport_create_key(void);                          \
    DDSCDllExport void T##PluginSupport_destroy_key(struct DDS_BuiltinTopicKey_t *key);                     \
    DDSCDllExport void T##PluginSupport_print_data(const struct T *sample, const char *desc,                 \
                                                   DDS_UnsignedLong indent);

DDS_BUILTIN_TOPIC_DATA_DECLARE(DDS_ParticipantBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DECLARE(DDS_TopicBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DECLARE(DDS_PublicationBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DECLARE(DDS_SubscriptionBuiltinTopicData)

/* Fill a record from the core's record of a discovered entity (the key is left to the caller):
 * 0 on success, non-zero when a member does not fit or cannot be converted (logged). */
DDSCDllExport DDS_Long DDS_ParticipantBuiltinTopicData_copy_from_presentation_propertyI(
        struct DDS_ParticipantBuiltinTopicData *self, const struct DAVEParticipantParameter *src);
/* The policies of a topic from the core's topic property (key, name and type_name are left to
 * the caller; topic_data must already hold room for the core's octets when it has any). */
DDSCDllExport DDS_Long DDS_TopicBuiltinTopicData_copy_from_presentation_propertyI(
        struct DDS_TopicBuiltinTopicData *self, const struct DAVETopicProperty *src);
DDSCDllExport DDS_Long DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI(
        struct DDS_PublicationBuiltinTopicData *self, const struct DAVEEndpointParameter *src);
DDSCDllExport DDS_Long DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI(
        struct DDS_SubscriptionBuiltinTopicData *self, const struct DAVEEndpointParameter *src);

/* ---- Sequences ------------------------------------------------------------------------------------- */

DDS_SEQUENCE(DDS_ParticipantBuiltinTopicDataSeq, DDS_ParticipantBuiltinTopicData)
DDS_SEQUENCE(DDS_TopicBuiltinTopicDataSeq, DDS_TopicBuiltinTopicData)
DDS_SEQUENCE(DDS_PublicationBuiltinTopicDataSeq, DDS_PublicationBuiltinTopicData)
DDS_SEQUENCE(DDS_SubscriptionBuiltinTopicDataSeq, DDS_SubscriptionBuiltinTopicData)

DDS_EXTERN_C_END

#endif
